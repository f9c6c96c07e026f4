// One log line per burst of like events that a peer can cause at will (a
// refused connection, a request without the token, garbage on a socket): the
// first is logged at once, the rest of the burst are counted, and the next
// line logged tells how many were held back. A peer that repeats a fault as
// fast as it can thus costs a line a second, not one per fault.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace kx::net {

// Safe to share between threads (several loops of one process may log
// through the same site).
class LogBurst {
public:
    explicit LogBurst(std::chrono::milliseconds quiet = std::chrono::seconds(1)) : quiet_(quiet) {}
    LogBurst(const LogBurst&) = delete;
    LogBurst& operator=(const LogBurst&) = delete;

    // Whether this event is to be logged: the first one, or the first once a
    // quiet period has passed since the last line. When it is, heldBack is
    // set to how many were left out since that line.
    bool shouldLog(uint64_t& heldBack);

    // " (N more like it held back)", or empty for none: the tail of the line.
    static std::string heldBackNote(uint64_t heldBack);

private:
    const std::chrono::milliseconds quiet_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point lastLogged_{};
    bool loggedBefore_ = false;
    uint64_t heldBack_ = 0;
};

} // namespace kx::net

// Logs through logger at the level (WARN, ERROR ...) once per burst of the
// site; the message is built only when it is logged. message is a stream
// expression ("a" << b), as log4cplus takes it, so it cannot be parenthesized.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KX_LOG_BURST(LEVEL, logger, message)                                                       \
    do {                                                                                           \
        static ::kx::net::LogBurst kxLogBurstSite;                                                 \
        uint64_t kxHeldBack = 0;                                                                   \
        if (kxLogBurstSite.shouldLog(kxHeldBack))                                                  \
            LOG4CPLUS_##LEVEL(logger, message << ::kx::net::LogBurst::heldBackNote(kxHeldBack));   \
    } while (false)
// NOLINTEND(bugprone-macro-parentheses)
