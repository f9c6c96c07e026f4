// Link state changes into gauges and counters.
#include "telemetry/LinkMetrics.h"

namespace kx::host {

LinkMetrics::LinkMetrics(Handles handles, std::function<void()> changed)
    : handles_(handles), onChange_(std::move(changed)) {
    // The parameter hides the method, hence this->. The callback therefore already runs once
    // inside the constructor, with the link down.
    this->changed(false);
}

void LinkMetrics::linked() {
    if (lostLast_)
        handles_.reconnects.Increment();
    lostLast_ = false;
    changed(true);
}

void LinkMetrics::unlinked(uint64_t lossesSoFar) {
    // With 2 losses seen, a count of 3 adds 1 and makes the next linked() a reconnect; a count
    // still at 2 does neither.
    lostLast_ = lossesSoFar > lossesSeen_;
    if (lostLast_)
        handles_.losses.Increment(static_cast<double>(lossesSoFar - lossesSeen_));
    lossesSeen_ = lossesSoFar;
    changed(false);
}

void LinkMetrics::changed(bool up) {
    up_ = up;
    lastChange_ = std::chrono::system_clock::now();
    handles_.up.Set(up ? 1 : 0);
    handles_.lastChange.Set(std::chrono::duration<double>(lastChange_.time_since_epoch()).count());
    if (onChange_)
        onChange_();
}

} // namespace kx::host
