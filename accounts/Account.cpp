// Roles by name and the rights checks of an account.
#include "accounts/Account.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kx::accounts {
namespace {

constexpr std::array<std::pair<Role, std::string_view>, 3> kRoles{{
    {Role::Viewer, "viewer"},
    {Role::Operator, "operator"},
    {Role::Admin, "admin"},
}};

// Names are compared whole and case-sensitively, and "*" counts wherever it stands in the list. An
// empty list grants nothing.
bool listed(const std::vector<std::string>& rights, std::string_view name) {
    return std::any_of(rights.begin(), rights.end(),
                       [name](const std::string& right) { return right == "*" || right == name; });
}

} // namespace

std::string_view roleName(Role role) {
    for (const auto& [value, name] : kRoles)
        if (value == role)
            return name;
    // Reached only by a value outside the table, which then gets the name of the least role.
    return "viewer";
}

// The match is exact, so "Admin" gives nullopt, and readAccount refuses the file.
std::optional<Role> parseRole(std::string_view name) {
    for (const auto& [value, text] : kRoles)
        if (text == name)
            return value;
    return std::nullopt;
}

bool Account::maySeeWall(std::string_view wall) const { return isAdmin() || listed(walls, wall); }

bool Account::maySeePad(std::string_view pad) const { return isAdmin() || listed(pads, pad); }

// The role matters here as well as the list: a viewer with "*" in pads passes maySeePad but not
// this.
bool Account::mayDrivePad(std::string_view pad) const {
    return isAdmin() || (role == Role::Operator && listed(pads, pad));
}

bool isValidAccountName(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    // Explicit ASCII ranges keep the answer independent of the locale.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

bool isValidRight(std::string_view right) { return right == "*" || isValidAccountName(right); }

} // namespace kx::accounts
