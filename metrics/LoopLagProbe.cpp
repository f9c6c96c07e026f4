// Periodic samples of the posted-work delay.
#include "metrics/LoopLagProbe.h"

#include <cstdio>

namespace kx::metrics {
namespace {

using Clock = std::chrono::steady_clock;

// Measures how long posted work waits, in a cycle: the timer calls sample(), which posts a handler
// stamped with the current time, and that handler records the wait and restarts the timer.
// problem() judges the loop by the last wait and the time of the last run.
std::string seconds(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(d).count());
    return text;
}

} // namespace

prometheus::Histogram::BucketBoundaries LoopLagProbe::buckets() {
    return {0.0001, 0.0005, 0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5};
}

LoopLagProbe::LoopLagProbe(boost::asio::io_context& io, prometheus::Histogram& lag,
                           std::chrono::milliseconds period)
    : lag_(lag), period_(period), lastRun_(Clock::now()), timer_(io), guard_(io) {
    timer_.start(period_, [this] { sample(); });
}

void LoopLagProbe::sample() {
    guard_.post([this, posted = Clock::now()] {
        lastRun_ = Clock::now();
        lastLag_ = lastRun_ - posted;
        lag_.Observe(std::chrono::duration<double>(lastLag_).count());
        // Started again only once the sample has run, so a stalled loop never holds more than one
        // queued sample.
        timer_.start(period_, [this] { sample(); });
    });
}

std::string LoopLagProbe::problem(std::chrono::milliseconds limit) const {
    if (lastLag_ > limit)
        return "event loop behind: posted work waited " + seconds(lastLag_);
    // A sample still stuck in the queue leaves lastLag_ old, so silence counts too: with a 500 ms
    // period and a 1 s limit, more than 1.5 s is reported.
    const Clock::duration since = Clock::now() - lastRun_;
    if (since > period_ + limit)
        return "event loop behind: no lag sample for " + seconds(since);
    return {};
}

} // namespace kx::metrics
