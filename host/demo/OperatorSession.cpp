// Playing operator actions.
#include "demo/OperatorSession.h"

#include "control/ControlInput.h"
#include "shell/HostLog.h"
#include "widgets/OperatorActions.h"
#include "widgets/WidgetPrinter.h"

namespace kx::host {
namespace {

// Plays a parsed operator script: play hands each action to perform, logs and counts the ones that
// throw, and lets settleLoop run the loop before the next action. Widget actions go through
// OperatorActions, waits run the loop themselves, and control lines go to the ControlInput. The
// loop is run through runFor in short slices, and deadlines are looked at only between slices, so
// one long handler can overrun them.
log4cplus::Logger& logger() { return hostLogger<"Operator">(); }

using Clock = std::chrono::steady_clock;

void runFor(boost::asio::io_context& loop, std::chrono::milliseconds slice, size_t* handled) {
    // A loop that ran out of work stays stopped, and run_for would then return 0 at once without
    // running handlers posted since; restart clears that state.
    if (loop.stopped())
        loop.restart();
    *handled = loop.run_for(slice);
}

} // namespace

void settleLoop(boost::asio::io_context& loop, std::chrono::milliseconds maxWait) {
    // Quiet for two slices in a row: whatever the action set going (loopback
    // round trips included) has come to rest.
    constexpr auto kSlice = std::chrono::milliseconds(15);
    const auto deadline = Clock::now() + maxWait;
    int quiet = 0;
    while (quiet < 2 && Clock::now() < deadline) {
        size_t handled = 0;
        runFor(loop, kSlice, &handled);
        // One handled event starts the count again: slices handling 3, 0, 1, 0 and 0 events end
        // the wait after the fifth, although two had been idle by the fourth.
        quiet = handled == 0 ? quiet + 1 : 0;
    }
}

bool runLoopUntil(boost::asio::io_context& loop, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // done() is asked before the clock, so a condition that already holds returns true without
    // running the loop, even with a timeout of 0, and one met in the last slice still counts.
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        size_t handled = 0;
        runFor(loop, std::chrono::milliseconds(10), &handled);
    }
    return true;
}

OperatorSession::OperatorSession(boost::asio::io_context& loop, WidgetModel& model,
                                 ControlInput* control, std::ostream& out)
    : loop_(loop), model_(model), control_(control), out_(out) {}

int OperatorSession::play(const std::vector<OperatorAction>& actions) {
    int failed = 0;
    for (const OperatorAction& action : actions) {
        LOG4CPLUS_INFO(logger(), "line " << action.line << ": " << describeAction(action));
        try {
            perform(action);
        } catch (const std::exception& e) {
            ++failed;
            LOG4CPLUS_ERROR(logger(), "line " << action.line << ": " << e.what());
        }
        settleLoop(loop_);
    }
    return failed;
}

void OperatorSession::perform(const OperatorAction& a) {
    using Kind = OperatorAction::Kind;
    OperatorActions operatorActions(model_);
    switch (a.kind) {
    case Kind::Click:
        operatorActions.click(a.widget);
        break;
    case Kind::DoubleClick:
        operatorActions.doubleClick(a.widget);
        break;
    case Kind::Focus:
        operatorActions.focus(a.widget);
        break;
    case Kind::Select:
        operatorActions.select(a.widget, a.number);
        break;
    case Kind::SetDate:
        operatorActions.setPickerDate(a.widget, a.values[0], a.values[1], a.values[2]);
        break;
    case Kind::SetTime:
        operatorActions.setPickerTime(a.widget, a.values[0], a.values[1], a.values[2]);
        break;
    case Kind::Drop:
        operatorActions.drop(a.widget, dropLayout(a.dropKind).name, a.payload);
        break;
    case Kind::WaitMs:
        // A condition that never holds makes this last the whole time with the loop still serving
        // its handlers; a plain sleep would stall them.
        runLoopUntil(
            loop_, [] { return false; }, std::chrono::milliseconds(a.number));
        break;
    case Kind::WaitStyle: {
        // The widget is looked up afresh on each check, so one that does not exist yet just keeps
        // the wait going.
        const auto hasStyle = [&] {
            const WidgetModel::Widget* w = model_.find(a.widget);
            return w != nullptr && w->style() == a.text;
        };
        if (!runLoopUntil(loop_, hasStyle, std::chrono::milliseconds(a.number)))
            throw WidgetActionError(a.widget + " did not get the style " + a.text + " in " +
                                    std::to_string(a.number) + " ms");
        break;
    }
    case Kind::Control: {
        if (control_ == nullptr)
            throw WidgetActionError("there is no control endpoint");
        const DeliveryResult result = control_->submit(a.text);
        if (!result.ok)
            throw WidgetActionError(result.error);
        break;
    }
    case Kind::Dump:
        printWidgets(model_, out_);
        break;
    }
}

} // namespace kx::host
