// The pad window a helper builds from the rectangle a command asked for: any
// rectangle, however extreme, gives a window on a screen, with no arithmetic
// overflow on the way (the sanitizer build would report one).
#include "widgets/PadWindowLayout.h"

#include <climits>

#include <gtest/gtest.h>

namespace kx::host {
namespace {

const WidgetPlan& widget(const WindowPlan& plan, const std::string& name) {
    for (const WidgetPlan& w : plan.widgets)
        if (w.name == name)
            return w;
    ADD_FAILURE() << "no widget " << name;
    return plan.widgets.front();
}

TEST(PadWindowLayout, AnyRequestedRectangleGivesAWindowOnAScreen) {
    const struct {
        WidgetRect asked;
        WidgetRect main;
        const char* why;
    } cases[] = {
        {{10, 20, 640, 480}, {10, 20, 640, 480}, "an ordinary window"},
        {{INT_MIN, INT_MAX, INT_MAX, INT_MAX}, {-65536, 65536, 65536, 65536}, "extremes"},
        {{0, 0, -5, INT_MIN}, {0, 0, 0, 0}, "negative sizes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const WindowPlan plan = buildPadWindow({"Gate", ":use_play_panel:", c.asked});
        const WidgetRect& main = widget(plan, "Main").rect;
        EXPECT_EQ(main.x, c.main.x);
        EXPECT_EQ(main.y, c.main.y);
        EXPECT_EQ(main.width, c.main.width);
        EXPECT_EQ(main.height, c.main.height);
        EXPECT_GE(widget(plan, "LayoutD16").rect.width, 0);
    }
}

} // namespace
} // namespace kx::host
