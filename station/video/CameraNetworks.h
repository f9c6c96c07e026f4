// The networks a station may open camera streams in. An address outside them
// is never contacted; names are never resolved, so only IP addresses pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>

namespace kx::station::video {

class CameraNetworks {
public:
    static constexpr std::string_view kDefault = "127.0.0.0/8,::1/128";

    // A comma-separated list of CIDR networks ("127.0.0.0/8,::1/128"); null
    // when an entry is not one.
    static std::optional<CameraNetworks> parse(std::string_view list);

    // Whether address is an IP address inside one of the networks.
    bool allows(std::string_view address) const;
    std::string text() const;

private:
    std::vector<boost::asio::ip::network_v4> v4_;
    std::vector<boost::asio::ip::network_v6> v6_;
};

} // namespace kx::station::video
