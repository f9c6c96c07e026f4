// How far the event loop falls behind: the wait between posting work to the
// loop and the loop running it, sampled periodically into a histogram.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/io_context.hpp>
#include <prometheus/histogram.h>

#include "net/LoopTimer.h"
#include "net/OwnerGuard.h"

namespace kx::metrics {

// Lives on the loop's thread; the io_context and the histogram outlive it.
// Every period it posts one small piece of work and observes, in seconds,
// how long that waited behind everything queued before it.
class LoopLagProbe {
public:
    // Buckets from 100 us to 5 s: a loop that keeps up lands in the first few.
    static prometheus::Histogram::BucketBoundaries buckets();

    LoopLagProbe(boost::asio::io_context& io, prometheus::Histogram& lag,
                 std::chrono::milliseconds period = std::chrono::milliseconds(500));
    LoopLagProbe(const LoopLagProbe&) = delete;
    LoopLagProbe& operator=(const LoopLagProbe&) = delete;

    // Empty while the loop keeps up; otherwise one line saying how it falls
    // behind: the last sample waited longer than limit, or no sample has run
    // for longer than a period and limit together.
    std::string problem(std::chrono::milliseconds limit) const;

private:
    void sample();

    prometheus::Histogram& lag_; // not owned; outlives this
    const std::chrono::milliseconds period_;
    std::chrono::steady_clock::time_point lastRun_;
    std::chrono::steady_clock::duration lastLag_{};
    net::LoopTimer timer_;
    net::OwnerGuard guard_;
};

} // namespace kx::metrics
