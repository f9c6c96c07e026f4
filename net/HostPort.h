// "HOST:PORT" as given on command lines and in settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::net {

struct HostPort {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
};

// Accepts "host:port" and "[v6-address]:port"; port 0 to 65535. Null for
// anything else (no host, no port, a port out of range or with padding).
std::optional<HostPort> parseHostPort(std::string_view text);

// Whether the host names this machine's loopback interface: "localhost" or an
// IP address in 127.0.0.0/8 or ::1. Names are not resolved, so "127.x.example"
// is not loopback.
bool isLoopbackHost(std::string_view host);

// "host:port", with brackets around an IPv6 address.
std::string formatHostPort(const HostPort& where);

} // namespace kx::net
