// Which stations a host dials over TLS, and how it checks each one's
// certificate: entries by the address pins are pointed at (host and port,
// as AddMonitorInfo gives them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ssl/context.hpp>

#include "net/HostPort.h"
#include "tls/PeerCheck.h"

namespace kx::net {

// One station's entry: the check and the client context made for it.
struct TrustedPeer {
    HostPort address;
    tls::PeerCheck check;
    std::shared_ptr<boost::asio::ssl::context> context;
};

// Built once from the host's configuration, then only read (shared by every
// pin and station watch of the host).
class PeerTrust {
public:
    // Throws std::runtime_error naming the address when it is there already,
    // or the CA file when it does not load.
    void add(const HostPort& address, const tls::PeerCheck& check);
    // The entry for host:port (the host's name compared without case), or null.
    std::shared_ptr<const TrustedPeer> find(std::string_view host, uint16_t port) const;
    bool empty() const { return peers_.empty(); }

private:
    std::vector<std::shared_ptr<const TrustedPeer>> peers_;
};

} // namespace kx::net
