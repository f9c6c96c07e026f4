// Parsing and matching of the allowed camera networks.
#include "station/video/CameraNetworks.h"

#include <boost/asio/ip/address.hpp>

namespace kx::station::video {

namespace ip = boost::asio::ip;

// Keeps the allowed networks in two lists, IPv4 and IPv6, and tests an address against the list of
// its own family. parse() is all or nothing: one bad entry, even an empty one after a trailing
// comma, yields null, and so does an empty list, so a parsed object holds at least one network.
// allows() and text() only read what parse() stored.
std::optional<CameraNetworks> CameraNetworks::parse(std::string_view list) {
    CameraNetworks networks;
    for (bool more = !list.empty(); more;) {
        const size_t comma = list.find(',');
        const std::string entry(list.substr(0, comma));
        more = comma != std::string_view::npos;
        list = more ? list.substr(comma + 1) : std::string_view();
        boost::system::error_code error;
        if (entry.find(':') == std::string::npos) {
            const ip::network_v4 network = ip::make_network_v4(entry, error);
            if (error || network != network.canonical())
                return std::nullopt;
            networks.v4_.push_back(network);
        } else {
            const ip::network_v6 network = ip::make_network_v6(entry, error);
            if (error || network != network.canonical())
                return std::nullopt;
            networks.v6_.push_back(network);
        }
    }
    if (networks.v4_.empty() && networks.v6_.empty())
        return std::nullopt;
    return networks;
}

bool CameraNetworks::allows(std::string_view address) const {
    boost::system::error_code error;
    const ip::address parsed = ip::make_address(std::string(address), error);
    if (error)
        return false;
    if (parsed.is_v4()) {
        const ip::network_v4 host(parsed.to_v4(), 32);
        // is_subnet_of() holds only for a strictly longer prefix, so a /32 network needs the
        // equality test to match its one address.
        for (const ip::network_v4& network : v4_)
            if (host == network || host.is_subnet_of(network))
                return true;
        return false;
    }
    const ip::network_v6 host(parsed.to_v6(), 128);
    for (const ip::network_v6& network : v6_)
        if (host == network || host.is_subnet_of(network))
            return true;
    return false;
}

std::string CameraNetworks::text() const {
    std::string text;
    for (const auto& network : v4_)
        text.append(text.empty() ? "" : ",").append(network.to_string());
    for (const auto& network : v6_)
        text.append(text.empty() ? "" : ",").append(network.to_string());
    return text;
}

} // namespace kx::station::video
