// Set-Cookie values and the Cookie header.
#include "webserver/SessionCookie.h"

#include "webserver/HeaderText.h"

namespace kx::web {
namespace {

// Writes the session cookie and reads it back from a Cookie header. Setting and clearing share
// these attributes because a browser replaces a cookie only when its path matches as well as its
// name.
constexpr std::string_view kAttributes = "; Path=/; HttpOnly; Secure; SameSite=Strict";

} // namespace

std::string sessionCookieName(uint16_t port) {
    return "screendeck_session_" + std::to_string(port);
}

std::string sessionCookie(std::string_view name, std::string_view id, std::chrono::seconds maxAge) {
    return std::string(name) + "=" + std::string(id) + kAttributes.data() +
           "; Max-Age=" + std::to_string(maxAge.count());
}

std::string clearedSessionCookie(std::string_view name) {
    return std::string(name) + "=" + kAttributes.data() + "; Max-Age=0";
}

std::string cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const size_t semicolon = header.find(';');
        const std::string_view pair = trimmedHeaderText(header.substr(0, semicolon));
        const size_t eq = pair.find('=');
        // The name must match exactly, case included, and the first match wins. The split is at
        // the first '=', so a value may itself contain '='.
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(trimmedHeaderText(pair.substr(eq + 1)));
        if (semicolon == std::string_view::npos)
            break;
        header.remove_prefix(semicolon + 1);
    }
    return {};
}

} // namespace kx::web
