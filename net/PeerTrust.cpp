// The host's table of stations it dials over TLS.
#include "net/PeerTrust.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kx::net {

namespace {

// Holds one entry per station and searches the list in order, with host names compared without
// case, so Hub and hub on one port are the same station.
bool sameHost(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

void PeerTrust::add(const HostPort& address, const tls::PeerCheck& check) {
    if (find(address.host, address.port) != nullptr)
        throw std::runtime_error(formatHostPort(address) + " is given twice");
    // The client context is made before the list is touched, so when making it throws the table
    // stays as it was.
    peers_.push_back(std::make_shared<const TrustedPeer>(
        TrustedPeer{address, check, tls::clientContext(check)}));
}

std::shared_ptr<const TrustedPeer> PeerTrust::find(std::string_view host, uint16_t port) const {
    for (const auto& peer : peers_)
        if (peer->address.port == port && sameHost(peer->address.host, host))
            return peer;
    return nullptr;
}

} // namespace kx::net
