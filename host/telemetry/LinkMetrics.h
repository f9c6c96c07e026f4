// The link of one pad's pin as the host's metrics and console show it: up or
// down, since when, and how often it was lost and made again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>

namespace kx::host {

// Handles into the host's registry (which outlives this), on the loop's thread.
class LinkMetrics {
public:
    struct Handles {
        prometheus::Gauge& up;
        prometheus::Gauge& lastChange; // unix seconds
        prometheus::Counter& losses;
        prometheus::Counter& reconnects;
    };

    // Down from now on, until linked. changed runs after every change (may be empty).
    LinkMetrics(Handles handles, std::function<void()> changed);
    LinkMetrics(const LinkMetrics&) = delete;
    LinkMetrics& operator=(const LinkMetrics&) = delete;

    // The link opened; a reconnect when the one before it was lost.
    void linked();
    // The link closed; lossesSoFar is the pin's count of links lost (a
    // re-point closes a link without losing it).
    void unlinked(uint64_t lossesSoFar);

    bool isUp() const { return up_; }
    std::chrono::system_clock::time_point lastChange() const { return lastChange_; }

private:
    void changed(bool up);

    Handles handles_;
    std::function<void()> onChange_;
    bool up_ = false;
    bool lostLast_ = false;
    uint64_t lossesSeen_ = 0;
    std::chrono::system_clock::time_point lastChange_;
};

} // namespace kx::host
