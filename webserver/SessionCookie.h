// The cookie that carries a page's session. Its name holds the port:
// cookies ignore the port, and the programs of one machine (a host and its
// stations on 127.0.0.1) must not overwrite each other's.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::web {

std::string sessionCookieName(uint16_t port);

// The Set-Cookie value that opens a session: sent back only to this origin's
// own requests (SameSite=Strict), over TLS (Secure), never to scripts
// (HttpOnly), for at most maxAge.
std::string sessionCookie(std::string_view name, std::string_view id, std::chrono::seconds maxAge);
// The Set-Cookie value that makes the browser forget it.
std::string clearedSessionCookie(std::string_view name);

// The value of cookie name in a Cookie header; empty when absent.
std::string cookieValue(std::string_view header, std::string_view name);

} // namespace kx::web
