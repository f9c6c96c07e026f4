// Plays an operator session against the widget model, letting the loop carry
// each action's consequences (to the module, the stations and back) before the
// next action.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "demo/OperatorScript.h"

namespace kx::host {

class ControlInput;
class WidgetModel;

// Runs the loop until it has had nothing to do for a short while, or for at
// most maxWait. For settling after an action; never a measure of time.
void settleLoop(boost::asio::io_context& loop,
                std::chrono::milliseconds maxWait = std::chrono::milliseconds(3000));
// Runs the loop until done() holds or timeout passes; returns done().
bool runLoopUntil(boost::asio::io_context& loop, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout);

// Runs on the loop's thread, between turns of the loop (never inside one).
class OperatorSession {
public:
    // control may be null (then ctrl actions fail). out receives dumps.
    OperatorSession(boost::asio::io_context& loop, WidgetModel& model, ControlInput* control,
                    std::ostream& out);

    // Plays every action; a failed one is logged at ERROR with its line and
    // the rest still play. Returns the number that failed.
    int play(const std::vector<OperatorAction>& actions);

private:
    void perform(const OperatorAction& action);

    boost::asio::io_context& loop_; // not owned
    WidgetModel& model_;            // not owned
    ControlInput* control_;         // not owned; may be null
    std::ostream& out_;
};

} // namespace kx::host
