// Default bodies of the widget service's protocol: every operation forwards to
// getDelegate(), which the bare interface does not have.
#include "Panelkit/PanelkitCtrlIntf.h"

#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

// The bare interface decodes nothing; a proxy overrides this.
bool PanelkitCtrlIntf::handleCmd(CmdParser*) { return false; }

PanelkitCtrlIntf* PanelkitCtrlIntf::getDelegate() {
    throw CmdProtocolAssertionException("0", "PanelkitCtrlIntf", __LINE__);
}

void PanelkitCtrlIntf::Window_SetEvent2(const char* widget, const char* widgetEvent,
                                        const char* cookie) {
    getDelegate()->Window_SetEvent2(widget, widgetEvent, cookie);
}

void PanelkitCtrlIntf::Window_SetFocus(const char* widget) {
    getDelegate()->Window_SetFocus(widget);
}

void PanelkitCtrlIntf::Window_SetBackgroundStyle(const char* widget, const char* style) {
    getDelegate()->Window_SetBackgroundStyle(widget, style);
}

void PanelkitCtrlIntf::Window_SetText(const char* widget, const char* text) {
    getDelegate()->Window_SetText(widget, text);
}

void PanelkitCtrlIntf::Window_SetWindowPos(const char* widget, const char* flags, int x, int y,
                                           int width, int height) {
    getDelegate()->Window_SetWindowPos(widget, flags, x, y, width, height);
}

void PanelkitCtrlIntf::Window_AlignWindowPos(const char* widget, const char* alignment,
                                             const char* referenceWidget, const char* text) {
    getDelegate()->Window_AlignWindowPos(widget, alignment, referenceWidget, text);
}

void PanelkitCtrlIntf::Window_Show(const char* widget, int show) {
    getDelegate()->Window_Show(widget, show);
}

void PanelkitCtrlIntf::Button_SetCheck(const char* widget, int checked) {
    getDelegate()->Button_SetCheck(widget, checked);
}

void PanelkitCtrlIntf::ComboBox_SetList(const char* list, const char* text, int count,
                                        const char* const* items) {
    getDelegate()->ComboBox_SetList(list, text, count, items);
}

void PanelkitCtrlIntf::ComboBox_SetCurSel(const char* list, int index) {
    getDelegate()->ComboBox_SetCurSel(list, index);
}

void PanelkitCtrlIntf::LayoutBlock_Morphing(const char* block, int x, int y, int a, int b, int c,
                                            const char* text) {
    getDelegate()->LayoutBlock_Morphing(block, x, y, a, b, c, text);
}

void PanelkitCtrlIntf::DateTimePicker_QueryValue(const char* picker, const char* cookie) {
    getDelegate()->DateTimePicker_QueryValue(picker, cookie);
}

void PanelkitCtrlIntf::OnEvent(const char* source, const char* cookie) {
    getDelegate()->OnEvent(source, cookie);
}

void PanelkitCtrlIntf::DateTimePicker_QueryValueResult(const char* picker, const char* cookie,
                                                       const SystemTimeRec& value,
                                                       const char* text) {
    getDelegate()->DateTimePicker_QueryValueResult(picker, cookie, value, text);
}

void PanelkitCtrlIntf::DragDrop_DropData(const char* target, const char* cookie, const char* data,
                                         int length) {
    getDelegate()->DragDrop_DropData(target, cookie, data, length);
}

void PanelkitCtrlIntf::ComboBox_ItemChange(const char* list, int index, const char* text,
                                           const char* cookie) {
    getDelegate()->ComboBox_ItemChange(list, index, text, cookie);
}

} // namespace kx
