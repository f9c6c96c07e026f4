// The users file: every operator account of a host or station, in TOML,
//
//   [[user]]
//   name = "alice"
//   role = "operator"
//   pads = ["Desk1"]
//   walls = ["Lobby", "Yard"]
//   hash = "$argon2id$v=19$..."
//
// readable by its owner only (0600): a file that others may read or write is
// refused, as a hash is worth guessing at offline.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "accounts/Account.h"

namespace kx::accounts {

class UsersFile {
public:
    // An absent file is an empty one. Throws std::runtime_error naming the file
    // and what is wrong: unreadable, open to others, not TOML, an unknown key,
    // a bad name, role or right, a name twice.
    static UsersFile load(const std::string& path);
    // As load, but an absent file is an error too: a program that guards its
    // pages with the file would otherwise let no one in, unsaid.
    static UsersFile loadExisting(const std::string& path);

    // Replaces the file atomically (a temporary file of mode 0600 beside it,
    // then a rename). Throws std::runtime_error on failure; the old file stays.
    void save(const std::string& path) const;

    const std::vector<Account>& accounts() const { return accounts_; }
    const Account* find(std::string_view name) const;
    // Adds or replaces the account of that name.
    void put(Account account);
    // False when there was none of that name.
    bool remove(std::string_view name);

private:
    std::vector<Account> accounts_;
};

} // namespace kx::accounts
