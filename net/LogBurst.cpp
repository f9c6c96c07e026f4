// The quiet periods of a log site.
#include "net/LogBurst.h"

namespace kx::net {

// Under one mutex, lets an event through once quiet_ has passed since the last logged one;
// held-back events do not extend the wait. With 1 s, events at 0, 300 and 1100 ms give a line, a
// count, and a line with heldBack 1.
bool LogBurst::shouldLog(uint64_t& heldBack) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex_);
    if (loggedBefore_ && now - lastLogged_ < quiet_) {
        ++heldBack_;
        return false;
    }
    loggedBefore_ = true;
    lastLogged_ = now;
    heldBack = heldBack_;
    heldBack_ = 0;
    return true;
}

std::string LogBurst::heldBackNote(uint64_t heldBack) {
    if (heldBack == 0)
        return {};
    return " (" + std::to_string(heldBack) + " more like it held back)";
}

} // namespace kx::net
