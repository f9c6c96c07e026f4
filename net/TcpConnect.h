// Connecting a TCP socket to a host and port on the loop: an IP address at
// once, a host name through the resolver (which works off the loop). Shared
// by the pins and the host's station watches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "net/OwnerGuard.h"

namespace kx::net {

// socket() names the socket to connect when the address is known, or null
// when that attempt has been given up (nothing more happens then). done gets
// the outcome. Every step is guarded: nothing runs once guard's owner is
// gone. resolver and the socket belong to that owner.
void connectTcp(OwnerGuard& guard, boost::asio::ip::tcp::resolver& resolver,
                std::function<boost::asio::ip::tcp::socket*()> socket, const std::string& host,
                uint16_t port, std::function<void(const boost::system::error_code&)> done);

} // namespace kx::net
