// What an operator does to the widgets of a model: clicks, focus, choices,
// picker values and drops, refused the way a screen would refuse them. The
// model's clients change it through WidgetModel; the operator through this.
#pragma once

#include <string>
#include <string_view>

#include "widgets/WidgetModel.h"

namespace kx::host {

// A view of the model for the operator's hands; cheap to make where needed.
// Every action throws WidgetActionError for a widget that does not exist, is
// not shown, or cannot take the action.
class OperatorActions {
public:
    explicit OperatorActions(WidgetModel& model) : model_(model) {}

    void click(std::string_view widget);
    void doubleClick(std::string_view widget);
    void focus(std::string_view widget);
    void select(std::string_view list, int index);
    void setPickerDate(std::string_view picker, int year, int month, int day);
    void setPickerTime(std::string_view picker, int hour, int minute, int second);
    // Drops the payload of the kind ("CamDataDrop" ...) on a display window.
    void drop(std::string_view widget, std::string_view kind, const std::string& payload);

private:
    using Widget = WidgetModel::Widget;
    using Window = WidgetModel::Window;

    // The widget when the operator can reach it.
    Widget& require(std::string_view name);

    WidgetModel& model_; // not owned
};

} // namespace kx::host
