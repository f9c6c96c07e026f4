// The operations of the widget service's protocol (prefix "pk:"), each once:
// see Switchyard/CmdOps.h for the form. Widgets are addressed by full name.
#pragma once

#include "Panelkit/SystemTimeRec.h"
#include "Switchyard/CmdOps.h"

#define PANELKIT_CTRL_OPS(X)                                                                       \
    /* Operations on widgets. */                                                                   \
    /* Later events of the widget come back with the cookie: "SetFocus", */                        \
    /* "LButtonDblClk", "LButtonUp" as OnEvent, "ItemChange" as ComboBox_ItemChange. */            \
    X(Window_SetEvent2, (Text, widget), (Text, widgetEvent), (Text, cookie))                       \
    X(Window_SetFocus, (Text, widget))                                                             \
    X(Window_SetBackgroundStyle, (Text, widget), (Text, style))                                    \
    X(Window_SetText, (Text, widget), (Text, text))                                                \
    X(Window_SetWindowPos, (Text, widget), (Text, flags), (Int, x), (Int, y), (Int, width),        \
      (Int, height))                                                                               \
    X(Window_AlignWindowPos, (Text, widget), (Text, alignment), (Text, referenceWidget),           \
      (Text, text))                                                                                \
    X(Window_Show, (Text, widget), (Int, show))                                                    \
    X(Button_SetCheck, (Text, widget), (Int, checked))                                             \
    /* Adds the count texts at the end of the list. */                                             \
    X(ComboBox_SetList, (Text, list), (Text, text), (TextList, count, items))                      \
    X(ComboBox_SetCurSel, (Text, list), (Int, index))                                              \
    X(LayoutBlock_Morphing, (Text, block), (Int, x), (Int, y), (Int, a), (Int, b), (Int, c),       \
      (Text, text))                                                                                \
    /* Answered later by DateTimePicker_QueryValueResult with the same cookie. */                  \
    X(DateTimePicker_QueryValue, (Text, picker), (Text, cookie))                                   \
                                                                                                   \
    /* Events reported by the widget service. */                                                   \
    X(OnEvent, (Text, source), (Text, cookie))                                                     \
    X(DateTimePicker_QueryValueResult, (Text, picker), (Text, cookie),                             \
      (Record<SystemTimeRec>, value), (Text, text))                                                \
    /* data holds at least length bytes (length >= 0). */                                          \
    X(DragDrop_DropData, (Text, target), (Text, cookie), (Bytes, data, length))                    \
    X(ComboBox_ItemChange, (Text, list), (Int, index), (Text, text), (Text, cookie))
