// Reading and writing "HOST:PORT".
#include "net/HostPort.h"

#include <boost/asio/ip/address.hpp>

#include "Switchyard/CmdParser.h"

namespace kx::net {

// Splits, classifies and writes host and port text. HostPort holds an IPv6 address bare:
// parseHostPort() strips its brackets and formatHostPort() puts them back.
std::optional<HostPort> parseHostPort(std::string_view text) {
    // The last colon is the separator, so "[::1]:80" splits into "[::1]" and "80".
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return std::nullopt; // an IPv6 address needs its brackets
    int64_t number = 0;
    // Tested after the brackets are gone, so "[]:80" fails as well as ":80"; port 0 is accepted.
    if (host.empty() || !CmdParser::readInteger(port, 0, 65535, &number))
        return std::nullopt;
    return HostPort{std::string(host), static_cast<uint16_t>(number)};
}

bool isLoopbackHost(std::string_view host) {
    if (host == "localhost")
        return true;
    boost::system::error_code error;
    // No name is looked up: any name but localhost fails to parse as an address and counts as not
    // loopback.
    const auto address = boost::asio::ip::make_address(std::string(host), error);
    return !error && address.is_loopback();
}

std::string formatHostPort(const HostPort& where) {
    const bool v6 = where.host.find(':') != std::string::npos;
    return (v6 ? "[" + where.host + "]" : where.host) + ":" + std::to_string(where.port);
}

} // namespace kx::net
