// Password hashes: Argon2id through libsodium's crypto_pwhash_str, at the
// interactive limits (a login costs tens of milliseconds and 64 MiB).
#pragma once

#include <string>
#include <string_view>

namespace kx::accounts {

// Throws std::runtime_error when libsodium cannot start or runs out of memory.
std::string hashPassword(std::string_view password);

// Whether password matches hash. A malformed hash matches nothing.
bool verifyPassword(std::string_view hash, std::string_view password);

// Spends the time of one verification and matches nothing, so that a login
// for a name without an account takes as long as one with a wrong password.
void verifyNothing(std::string_view password);

} // namespace kx::accounts
