// Slows failed logins, per address and per account name: after a few
// failures each further attempt waits longer, up to a bound, until a quiet
// spell or a success clears the count. Both tables are bounded: past their
// size the entry failed least recently is forgotten.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kx::web {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kFreeFailures = 3;
    static constexpr Clock::duration kMaxDelay = std::chrono::seconds(16);
    static constexpr Clock::duration kForgetAfter = std::chrono::minutes(15);
    static constexpr size_t kMaxEntries = 4096;

    explicit LoginThrottle(size_t maxEntries = kMaxEntries) : maxEntries_(maxEntries) {}

    // How long the next attempt from address for name waits before its
    // password is checked: the longer of the two.
    Clock::duration delay(std::string_view address, std::string_view name,
                          Clock::time_point now) const;
    void failed(std::string_view address, std::string_view name, Clock::time_point now);
    // A login that passed clears its name, and its address.
    void succeeded(std::string_view address, std::string_view name);

    size_t trackedAddresses() const { return byAddress_.size(); }
    size_t trackedNames() const { return byName_.size(); }

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    using Table = std::map<std::string, Failures, std::less<>>;

    Clock::duration delayOf(const Table& table, std::string_view key, Clock::time_point now) const;
    void count(Table& table, std::string_view key, Clock::time_point now);

    const size_t maxEntries_;
    Table byAddress_;
    Table byName_;
};

} // namespace kx::web
