// Argon2id hashes with libsodium.
#include "accounts/PasswordHash.h"

#include <stdexcept>

#include <sodium.h>

namespace kx::accounts {
namespace {

void startSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium does not start");
}

} // namespace

std::string hashPassword(std::string_view password) {
    startSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory hashing a password");
    return hash;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
    startSodium();
    // The library reads a NUL-terminated text of at most STRBYTES.
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const std::string text(hash);
    return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

void verifyNothing(std::string_view password) {
    // Made once, from a password no one can type (it holds a NUL).
    static const std::string dummy = hashPassword(std::string_view("\0unused", 7));
    verifyPassword(dummy, password);
}

} // namespace kx::accounts
