// The widget service's composing and decoding proxy: each operation called on
// it becomes one "pk:" command through the shell, and each command handed to
// handleCmd is decoded and applied to the delegate.
#include "Panelkit/PanelkitCtrlIntf.h"
#include "Switchyard/CmdProxySupport.h"

namespace kx {
namespace {

using cmdproxy::ByteSpan;
using cmdproxy::CountedTexts;

// Names the protocol in the assertions the proxy raises.
constexpr const char* kSourceFile = "PanelkitCtrlIntf";

// Lives on the shell's thread. The shell and the delegate outlive the proxy.
class PanelkitCtrlIntfImpl final : public PanelkitCtrlIntf {
public:
    PanelkitCtrlIntfImpl(ISwitchyard* shell, PanelkitCtrlIntf* delegate, const char* prefix)
        : shell(shell), delegate(delegate), prefix(cmdproxy::copyPrefix(prefix, kSourceFile)) {}

    PanelkitCtrlIntfImpl(const PanelkitCtrlIntfImpl&) = delete;
    PanelkitCtrlIntfImpl& operator=(const PanelkitCtrlIntfImpl&) = delete;

    // Built once, for every proxy of the protocol.
    static const CmdTable<PanelkitCtrlIntfImpl>& commands() {
        static const CmdTable<PanelkitCtrlIntfImpl> table{
            {"Window_SetEvent2", &PanelkitCtrlIntfImpl::parseWindow_SetEvent2},
            {"Window_SetFocus", &PanelkitCtrlIntfImpl::parseWindow_SetFocus},
            {"Window_SetBackgroundStyle", &PanelkitCtrlIntfImpl::parseWindow_SetBackgroundStyle},
            {"Window_SetText", &PanelkitCtrlIntfImpl::parseWindow_SetText},
            {"Window_SetWindowPos", &PanelkitCtrlIntfImpl::parseWindow_SetWindowPos},
            {"Window_AlignWindowPos", &PanelkitCtrlIntfImpl::parseWindow_AlignWindowPos},
            {"Window_Show", &PanelkitCtrlIntfImpl::parseWindow_Show},
            {"Button_SetCheck", &PanelkitCtrlIntfImpl::parseButton_SetCheck},
            {"ComboBox_SetList", &PanelkitCtrlIntfImpl::parseComboBox_SetList},
            {"ComboBox_SetCurSel", &PanelkitCtrlIntfImpl::parseComboBox_SetCurSel},
            {"LayoutBlock_Morphing", &PanelkitCtrlIntfImpl::parseLayoutBlock_Morphing},
            {"DateTimePicker_QueryValue", &PanelkitCtrlIntfImpl::parseDateTimePicker_QueryValue},
            {"OnEvent", &PanelkitCtrlIntfImpl::parseOnEvent},
            {"DateTimePicker_QueryValueResult",
             &PanelkitCtrlIntfImpl::parseDateTimePicker_QueryValueResult},
            {"DragDrop_DropData", &PanelkitCtrlIntfImpl::parseDragDrop_DropData},
            {"ComboBox_ItemChange", &PanelkitCtrlIntfImpl::parseComboBox_ItemChange},
        };
        return table;
    }

    bool handleCmd(CmdParser* parser) override {
        return cmdproxy::dispatchCmd(*this, commands(), parser, prefix, delegate, kSourceFile);
    }

    PanelkitCtrlIntf* getDelegate() override { return delegate; }

    void Window_SetEvent2(const char* widget, const char* widgetEvent,
                          const char* cookie) override {
        send("Window_SetEvent2", widget, widgetEvent, cookie);
    }
    void Window_SetFocus(const char* widget) override { send("Window_SetFocus", widget); }
    void Window_SetBackgroundStyle(const char* widget, const char* style) override {
        send("Window_SetBackgroundStyle", widget, style);
    }
    void Window_SetText(const char* widget, const char* text) override {
        send("Window_SetText", widget, text);
    }
    void Window_SetWindowPos(const char* widget, const char* flags, int x, int y, int width,
                             int height) override {
        send("Window_SetWindowPos", widget, flags, x, y, width, height);
    }
    void Window_AlignWindowPos(const char* widget, const char* alignment,
                               const char* referenceWidget, const char* text) override {
        send("Window_AlignWindowPos", widget, alignment, referenceWidget, text);
    }
    void Window_Show(const char* widget, int show) override { send("Window_Show", widget, show); }
    void Button_SetCheck(const char* widget, int checked) override {
        send("Button_SetCheck", widget, checked);
    }
    void ComboBox_SetList(const char* list, const char* text, int count,
                          const char* const* items) override {
        send("ComboBox_SetList", list, text, CountedTexts{count, items});
    }
    void ComboBox_SetCurSel(const char* list, int index) override {
        send("ComboBox_SetCurSel", list, index);
    }
    void LayoutBlock_Morphing(const char* block, int x, int y, int a, int b, int c,
                              const char* text) override {
        send("LayoutBlock_Morphing", block, x, y, a, b, c, text);
    }
    void DateTimePicker_QueryValue(const char* picker, const char* cookie) override {
        send("DateTimePicker_QueryValue", picker, cookie);
    }
    void OnEvent(const char* source, const char* cookie) override {
        send("OnEvent", source, cookie);
    }
    void DateTimePicker_QueryValueResult(const char* picker, const char* cookie,
                                         const SystemTimeRec& value, const char* text) override {
        send("DateTimePicker_QueryValueResult", picker, cookie, value, text);
    }
    void DragDrop_DropData(const char* target, const char* cookie, const char* data,
                           int length) override {
        send("DragDrop_DropData", target, cookie, ByteSpan{data, length});
    }
    void ComboBox_ItemChange(const char* list, int index, const char* text,
                             const char* cookie) override {
        send("ComboBox_ItemChange", list, index, text, cookie);
    }

private:
    template <class... Args> void send(const char* name, const Args&... args) {
        cmdproxy::sendCommand(shell, prefix, name, args...);
    }

    // Decoders: read the arguments in wire order into locals (the order of
    // evaluation of call arguments is unspecified), then make the one call.
    void parseWindow_SetEvent2(CmdParser* parser) {
        const char* widget = parser->getStr();
        const char* widgetEvent = parser->getStr();
        const char* cookie = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Window_SetEvent2(widget, widgetEvent, cookie);
    }
    void parseWindow_SetFocus(CmdParser* parser) {
        const char* widget = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Window_SetFocus(widget);
    }
    void parseWindow_SetBackgroundStyle(CmdParser* parser) {
        const char* widget = parser->getStr();
        const char* style = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Window_SetBackgroundStyle(widget, style);
    }
    void parseWindow_SetText(CmdParser* parser) {
        const char* widget = parser->getStr();
        const char* text = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Window_SetText(widget, text);
    }
    void parseWindow_SetWindowPos(CmdParser* parser) {
        const char* widget = parser->getStr();
        const char* flags = parser->getStr();
        const int x = parser->getInt();
        const int y = parser->getInt();
        const int width = parser->getInt();
        const int height = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->Window_SetWindowPos(widget, flags, x, y, width, height);
    }
    void parseWindow_AlignWindowPos(CmdParser* parser) {
        const char* widget = parser->getStr();
        const char* alignment = parser->getStr();
        const char* referenceWidget = parser->getStr();
        const char* text = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Window_AlignWindowPos(widget, alignment, referenceWidget, text);
    }
    void parseWindow_Show(CmdParser* parser) {
        const char* widget = parser->getStr();
        const int show = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->Window_Show(widget, show);
    }
    void parseButton_SetCheck(CmdParser* parser) {
        const char* widget = parser->getStr();
        const int checked = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->Button_SetCheck(widget, checked);
    }
    void parseComboBox_SetList(CmdParser* parser) {
        const char* list = parser->getStr();
        const char* text = parser->getStr();
        const cmdproxy::ParsedTexts items(parser);
        cmdproxy::requireEnd(parser);
        delegate->ComboBox_SetList(list, text, items.count(), items.items());
    }
    void parseComboBox_SetCurSel(CmdParser* parser) {
        const char* list = parser->getStr();
        const int index = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->ComboBox_SetCurSel(list, index);
    }
    void parseLayoutBlock_Morphing(CmdParser* parser) {
        const char* block = parser->getStr();
        const int x = parser->getInt();
        const int y = parser->getInt();
        const int a = parser->getInt();
        const int b = parser->getInt();
        const int c = parser->getInt();
        const char* text = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->LayoutBlock_Morphing(block, x, y, a, b, c, text);
    }
    void parseDateTimePicker_QueryValue(CmdParser* parser) {
        const char* picker = parser->getStr();
        const char* cookie = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->DateTimePicker_QueryValue(picker, cookie);
    }
    void parseOnEvent(CmdParser* parser) {
        const char* source = parser->getStr();
        const char* cookie = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->OnEvent(source, cookie);
    }
    void parseDateTimePicker_QueryValueResult(CmdParser* parser) {
        const char* picker = parser->getStr();
        const char* cookie = parser->getStr();
        const auto value = cmdproxy::readRecord<SystemTimeRec>(parser);
        const char* text = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->DateTimePicker_QueryValueResult(picker, cookie, value, text);
    }
    void parseDragDrop_DropData(CmdParser* parser) {
        const char* target = parser->getStr();
        const char* cookie = parser->getStr();
        const ByteSpan data = cmdproxy::readBytes(parser);
        cmdproxy::requireEnd(parser);
        delegate->DragDrop_DropData(target, cookie, data.data, data.length);
    }
    void parseComboBox_ItemChange(CmdParser* parser) {
        const char* list = parser->getStr();
        const int index = parser->getInt();
        const char* text = parser->getStr();
        const char* cookie = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->ComboBox_ItemChange(list, index, text, cookie);
    }

    ISwitchyard* shell;         // not owned; outlives this
    PanelkitCtrlIntf* delegate; // not owned; outlives this; null for a proxy that only sends
    const std::string prefix;
};

} // namespace

std::unique_ptr<PanelkitCtrlIntf> Panelkit_createPanelkitCtrlIntfImpl(ISwitchyard* shell,
                                                                      PanelkitCtrlIntf* delegate,
                                                                      const char* prefix) {
    return std::make_unique<PanelkitCtrlIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
