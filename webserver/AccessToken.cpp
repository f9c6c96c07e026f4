// Token generation and the places a request may carry the token.
#include "webserver/AccessToken.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include <sys/random.h>

#include "Basekit/Hex.h"
#include "webserver/HeaderText.h"

namespace kx::web {

// Gets access tokens from a file or from the kernel's random source, and extracts them from the
// text of a request: its query, its subprotocol header or its authorization header. The two
// sources throw when they have no token, while the request parsers return an empty text, so a
// caller must treat empty as no token. None of these functions compares a token with the expected
// one.
std::string readAccessTokenFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string token;
    if (!in || !std::getline(in, token))
        throw std::runtime_error("cannot read the access token from " + file.string());
    // getline removes only the '\n', so a file with CRLF line ends would leave '\r' in the token.
    // Other white space is kept.
    if (!token.empty() && token.back() == '\r')
        token.pop_back();
    if (token.empty())
        throw std::runtime_error("no access token in " + file.string());
    return token;
}

std::string randomAccessToken() {
    unsigned char bytes[16];
    size_t filled = 0;
    // getrandom blocks only until the pool is first seeded, then never; a
    // short read happens only on a signal.
    for (int attempt = 0; filled < sizeof bytes && attempt < 8; ++attempt) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
    }
    if (filled < sizeof bytes)
        throw std::runtime_error("no random bytes for an access token");
    std::string token;
    // Two hex digits for each of the 16 bytes make a token of 32 characters.
    for (unsigned char b : bytes)
        token.append(hex::kPairs[b].data(), 2);
    return token;
}

bool percentDecode(std::string_view text, std::string& out) {
    // Because out is cleared first, text must not be a view into it. After a false return out
    // holds what was decoded so far.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
        if (i + 2 >= text.size())
            return false;
        const int high = hex::kValues[static_cast<unsigned char>(text[i + 1])];
        const int low = hex::kValues[static_cast<unsigned char>(text[i + 2])];
        if (high < 0 || low < 0)
            return false;
        // For "%2F" high is 2 and low is 15, so 2 * 16 + 15 = 47, which is '/'. A '+' is not
        // turned into a space.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

std::string queryParameter(std::string_view target, std::string_view name) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos)
        return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        // Names are compared undecoded, and an entry without '=' is passed over: for
        // "?token&token=x" the result is "x".
        if (pair.substr(0, eq) == name && eq != std::string_view::npos) {
            std::string value;
            // The first entry that matches decides: if its value is malformed the result is empty,
            // and later entries are not tried.
            if (percentDecode(pair.substr(eq + 1), value))
                return value;
            return {};
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

SubprotocolOffer parseSubprotocolOffer(std::string_view header, std::string_view name) {
    constexpr std::string_view kTokenPrefix = "token.";
    SubprotocolOffer offer;
    while (!header.empty()) {
        const size_t comma = header.find(',');
        const std::string_view entry = trimmedHeaderText(header.substr(0, comma));
        // The name is matched whole and with its case. If several entries carry the token prefix,
        // the last one wins.
        if (entry == name)
            offer.offersName = true;
        else if (entry.starts_with(kTokenPrefix))
            offer.token = std::string(entry.substr(kTokenPrefix.size()));
        if (comma == std::string_view::npos)
            break;
        header.remove_prefix(comma + 1);
    }
    return offer;
}

std::string bearerToken(std::string_view authorization) {
    authorization = trimmedHeaderText(authorization);
    constexpr std::string_view kScheme = "Bearer ";
    if (authorization.size() <= kScheme.size())
        return {};
    // The scheme is compared without regard to case, its space included, so "bearer abc" gives
    // "abc" while "Bearerabc" gives nothing.
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) !=
            std::tolower(static_cast<unsigned char>(kScheme[i])))
            return {};
    return std::string(trimmedHeaderText(authorization.substr(kScheme.size())));
}

} // namespace kx::web
