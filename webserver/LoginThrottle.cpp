// Failure counts and the doubling delay they earn.
#include "webserver/LoginThrottle.h"

#include <algorithm>

namespace kx::web {

// Counts failed logins in two tables, by address and by name, and turns the counts into a waiting
// time. The caller asks delay before a check and reports the outcome through failed or succeeded;
// nothing here sleeps. An entry that has been quiet for kForgetAfter earns no delay, though it
// stays in its table until it is counted again, cleared or evicted.
LoginThrottle::Clock::duration LoginThrottle::delayOf(const Table& table, std::string_view key,
                                                      Clock::time_point now) const {
    const auto found = table.find(key);
    if (found == table.end() || now - found->second.last >= kForgetAfter ||
        found->second.count <= kFreeFailures)
        return Clock::duration::zero();
    // One second after the free failures, doubling each time, up to the bound.
    const int doublings = std::min(found->second.count - kFreeFailures - 1, 8);
    return std::min<Clock::duration>(std::chrono::seconds(1) * (1 << doublings), kMaxDelay);
}

LoginThrottle::Clock::duration LoginThrottle::delay(std::string_view address, std::string_view name,
                                                    Clock::time_point now) const {
    return std::max(delayOf(byAddress_, address, now), delayOf(byName_, name, now));
}

void LoginThrottle::count(Table& table, std::string_view key, Clock::time_point now) {
    auto found = table.find(key);
    if (found == table.end()) {
        // Room is made only for a new key, so a known one never evicts another.
        if (table.size() >= maxEntries_) {
            const auto stalest =
                std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
                    return a.second.last < b.second.last;
                });
            table.erase(stalest);
        }
        found = table.emplace(std::string(key), Failures{}).first;
    } else if (now - found->second.last >= kForgetAfter) {
        // The old run is over, so this failure counts as the first of a new one.
        found->second.count = 0;
    }
    ++found->second.count;
    found->second.last = now;
}

void LoginThrottle::failed(std::string_view address, std::string_view name, Clock::time_point now) {
    count(byAddress_, address, now);
    count(byName_, name, now);
}

void LoginThrottle::succeeded(std::string_view address, std::string_view name) {
    if (const auto found = byAddress_.find(address); found != byAddress_.end())
        byAddress_.erase(found);
    if (const auto found = byName_.find(name); found != byName_.end())
        byName_.erase(found);
}

} // namespace kx::web
