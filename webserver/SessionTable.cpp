// Sessions by the hash of their id, ended by age, by logout or with their user.
#include "webserver/SessionTable.h"

#include <algorithm>
#include <array>

#include <sodium.h>

#include "webserver/AccessToken.h"

namespace kx::web {

// Maps session ids to users, storing each session under a hash of its id. open hands out the id
// itself just once; userOf and close hash what they are given to find the entry again. Age counts
// from opening and is not extended by use.
std::string SessionTable::keyOf(std::string_view id) {
    std::array<unsigned char, crypto_generichash_BYTES> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(id.data()),
                       id.size(), nullptr, 0);
    return {reinterpret_cast<const char*>(hash.data()), hash.size()};
}

std::string SessionTable::open(std::string user, Clock::time_point now) {
    // Evicts before inserting, so the table does not grow past maxSessions_; the oldest by opening
    // goes, even if still in use.
    if (sessions_.size() >= maxSessions_) {
        const auto oldest =
            std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
                return a.second.opened < b.second.opened;
            });
        sessions_.erase(oldest);
    }
    std::string id = randomAccessToken() + randomAccessToken();
    sessions_[keyOf(id)] = Session{std::move(user), now};
    return id;
}

const std::string* SessionTable::userOf(std::string_view id, Clock::time_point now) const {
    if (id.empty())
        return nullptr;
    const auto found = sessions_.find(keyOf(id));
    // An expired session may still be in the table until expire runs, so its age is tested here
    // too.
    if (found == sessions_.end() || now - found->second.opened >= lifetime_)
        return nullptr;
    // Points into the table: valid until this session is erased.
    return &found->second.user;
}

bool SessionTable::close(std::string_view id, std::string* user) {
    const auto found = sessions_.find(keyOf(id));
    if (found == sessions_.end())
        return false;
    if (user != nullptr)
        *user = found->second.user;
    sessions_.erase(found);
    return true;
}

size_t SessionTable::closeUser(std::string_view user) {
    return std::erase_if(sessions_,
                         [user](const auto& entry) { return entry.second.user == user; });
}

std::vector<SessionTable::Ended> SessionTable::expire(Clock::time_point now) {
    std::vector<Ended> ended;
    // The user's name is copied out before the entry is erased, so the caller can still report it.
    std::erase_if(sessions_, [&](const auto& entry) {
        if (now - entry.second.opened < lifetime_)
            return false;
        ended.push_back({entry.second.user});
        return true;
    });
    return ended;
}

} // namespace kx::web
