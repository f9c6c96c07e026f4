// One operator account and what its role and rights let it do. Rights name
// pads and walls; "*" stands for every one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::accounts {

// viewer: the walls it has rights on; operator: also the pads it has rights
// on; admin: everything, metrics and the control port too.
enum class Role { Viewer, Operator, Admin };

std::string_view roleName(Role role);
std::optional<Role> parseRole(std::string_view name);

struct Account {
    std::string name;
    Role role = Role::Viewer;
    std::vector<std::string> pads;
    std::vector<std::string> walls;
    std::string passwordHash; // crypto_pwhash_str's text; never logged or shown

    bool maySeeWall(std::string_view wall) const;
    // A pad's page, read-only for a viewer with a right on it.
    bool maySeePad(std::string_view pad) const;
    bool mayDrivePad(std::string_view pad) const;
    bool isAdmin() const { return role == Role::Admin; }
};

// Account names and the pad and wall names of rights: 1 to 64 bytes of
// letters, digits, '.', '_' and '-' (they travel in URLs and log lines); "*"
// is also a right.
bool isValidAccountName(std::string_view name);
bool isValidRight(std::string_view right);

} // namespace kx::accounts
