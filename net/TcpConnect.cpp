// Connecting by address or by name.
#include "net/TcpConnect.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>

namespace kx::net {

// Connects at once when host reads as an IP address, otherwise resolves the name and tries the
// results in turn. Both paths ask for the socket only when about to use it, so an attempt given up
// meanwhile ends without done being called.
void connectTcp(OwnerGuard& guard, boost::asio::ip::tcp::resolver& resolver,
                std::function<boost::asio::ip::tcp::socket*()> socket, const std::string& host,
                uint16_t port, std::function<void(const boost::system::error_code&)> done) {
    boost::system::error_code notAddress;
    // The error here only tells a name from an address, so it never reaches done.
    const auto ip = boost::asio::ip::make_address(host, notAddress);
    if (!notAddress) {
        if (boost::asio::ip::tcp::socket* now = socket())
            now->async_connect({ip, port}, guard.wrap(std::move(done)));
        return;
    }
    resolver.async_resolve(
        host, std::to_string(port),
        guard.wrap([&guard, socket = std::move(socket), done = std::move(done)](
                       const boost::system::error_code& error,
                       const boost::asio::ip::tcp::resolver::results_type& results) mutable {
            // Asked before looking at error: once the attempt is given up, even a failed resolve
            // goes unreported.
            boost::asio::ip::tcp::socket* now = socket();
            if (now == nullptr)
                return;
            if (error) {
                done(error);
                return;
            }
            boost::asio::async_connect(
                *now, results,
                guard.wrap([done = std::move(done)](const boost::system::error_code& connectError,
                                                    const boost::asio::ip::tcp::endpoint&) {
                    done(connectError);
                }));
        }));
}

} // namespace kx::net
