// The widget service's protocol (prefix "pk:"): operations that address
// widgets by full name, and the events the service reports back.
#pragma once

#include <memory>

#include "Panelkit/SystemTimeRec.h"
#include "Switchyard/CmdHandler.h"

namespace kx {

class ISwitchyard;

class PanelkitCtrlIntf : public CmdHandler {
public:
    bool handleCmd(CmdParser* parser) override;
    // The object the default operations forward to; the default has none and
    // throws CmdProtocolAssertionException "0".
    virtual PanelkitCtrlIntf* getDelegate();

    // Operations on widgets.
    // Later events of the widget come back with the cookie: "SetFocus",
    // "LButtonDblClk", "LButtonUp" as OnEvent, "ItemChange" as ComboBox_ItemChange.
    virtual void Window_SetEvent2(const char* widget, const char* widgetEvent, const char* cookie);
    virtual void Window_SetFocus(const char* widget);
    virtual void Window_SetBackgroundStyle(const char* widget, const char* style);
    virtual void Window_SetText(const char* widget, const char* text);
    virtual void Window_SetWindowPos(const char* widget, const char* flags, int x, int y, int width,
                                     int height);
    virtual void Window_AlignWindowPos(const char* widget, const char* alignment,
                                       const char* referenceWidget, const char* text);
    virtual void Window_Show(const char* widget, int show);
    virtual void Button_SetCheck(const char* widget, int checked);
    // Adds the count texts at the end of the list.
    virtual void ComboBox_SetList(const char* list, const char* text, int count,
                                  const char* const* items);
    virtual void ComboBox_SetCurSel(const char* list, int index);
    virtual void LayoutBlock_Morphing(const char* block, int x, int y, int a, int b, int c,
                                      const char* text);
    // Answered later by DateTimePicker_QueryValueResult with the same cookie.
    virtual void DateTimePicker_QueryValue(const char* picker, const char* cookie);

    // Events reported by the widget service.
    virtual void OnEvent(const char* source, const char* cookie);
    virtual void DateTimePicker_QueryValueResult(const char* picker, const char* cookie,
                                                 const SystemTimeRec& value, const char* text);
    // data holds at least length bytes (length >= 0).
    virtual void DragDrop_DropData(const char* target, const char* cookie, const char* data,
                                   int length);
    virtual void ComboBox_ItemChange(const char* list, int index, const char* text,
                                     const char* cookie);
};

// The composing and decoding proxy: calls on it become "pk:" commands through
// the shell; commands handed to its handleCmd are applied to the delegate
// (which may be null for a proxy used only for sending).
std::unique_ptr<PanelkitCtrlIntf> Panelkit_createPanelkitCtrlIntfImpl(ISwitchyard* shell,
                                                                      PanelkitCtrlIntf* delegate,
                                                                      const char* prefix);

} // namespace kx
