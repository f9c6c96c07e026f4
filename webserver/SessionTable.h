// The logged-in sessions of a web server: a random id (the cookie's value)
// to the account name it was opened for, for at most a fixed lifetime. The
// table keeps only a hash of each id, so what it holds in memory cannot be
// replayed, and it is bounded: past its size the oldest session ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kx::web {

class SessionTable {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kLifetime = std::chrono::hours(12);
    static constexpr size_t kMaxSessions = 4096;

    explicit SessionTable(Clock::duration lifetime = kLifetime, size_t maxSessions = kMaxSessions)
        : lifetime_(lifetime), maxSessions_(maxSessions) {}

    // A new session of user; returns its id (64 hex digits, a secret).
    std::string open(std::string user, Clock::time_point now);
    // The user of a live session; null for an unknown or expired id.
    const std::string* userOf(std::string_view id, Clock::time_point now) const;
    // Ends the session; false when there was none. Its user, through user.
    bool close(std::string_view id, std::string* user = nullptr);
    // Ends every session of user; how many there were.
    size_t closeUser(std::string_view user);

    struct Ended {
        std::string user;
    };
    // Ends the sessions past their lifetime, and tells whose they were.
    std::vector<Ended> expire(Clock::time_point now);

    size_t size() const { return sessions_.size(); }

private:
    struct Session {
        std::string user;
        Clock::time_point opened;
    };
    static std::string keyOf(std::string_view id);

    const Clock::duration lifetime_;
    const size_t maxSessions_;
    std::map<std::string, Session> sessions_; // by the hash of the id
};

} // namespace kx::web
