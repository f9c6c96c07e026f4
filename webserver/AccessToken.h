// The access token that guards every route and WebSocket of a web server,
// and how a request presents it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kx::web {

// 128 bits from the system's random source, as 32 lower-case hex digits.
// Throws std::runtime_error when the system has no random bytes to give.
std::string randomAccessToken();

// The first line of a token file (a CR before its end dropped), for tokens
// kept off the command line. Throws std::runtime_error naming the file when
// it cannot be read or its first line is empty.
std::string readAccessTokenFile(const std::filesystem::path& file);

// The value of the query parameter name in a request target ("/p?a=1&b=2"),
// percent-decoded; empty when absent.
std::string queryParameter(std::string_view target, std::string_view name);

// What a WebSocket upgrade offers in Sec-WebSocket-Protocol: the token of
// its "token.<token>" entry (empty when none) and whether it offers name.
struct SubprotocolOffer {
    std::string token;
    bool offersName = false;
};
SubprotocolOffer parseSubprotocolOffer(std::string_view header, std::string_view name);

// The token of an "Authorization: Bearer <token>" header; empty otherwise.
std::string bearerToken(std::string_view authorization);

// Decodes %HH and leaves every other byte as it is. False for a malformed
// escape (so a caller cannot be tricked by half an escape).
bool percentDecode(std::string_view text, std::string& out);

} // namespace kx::web
