// The asynchronous socket service: pins by name, pointed through "as:".
#include "net/AsyncSocketService.h"

#include <string_view>

#include "Basekit/AssertionException.h"
#include "net/NetLog.h"

namespace kx::net {

namespace {

void logNotSupported(const char* operation) {
    LOG4CPLUS_WARN(netLogger(), operation << " is not supported by this socket service; ignored");
}

} // namespace

AsyncSocketService::AsyncSocketService(boost::asio::io_context& io, PinOptions options)
    : io_(io), options_(std::move(options)) {}

AsyncSocketService::~AsyncSocketService() = default;

void AsyncSocketService::SetOutboundAddr(const CmdHost& host) {
    // Refused whole, naming the field, so the sender hears of it.
    if (host.pinName.empty())
        throw AssertionException("pinName is empty", __FILE__, __LINE__);
    if (host.host.empty())
        throw AssertionException("host is empty", __FILE__, __LINE__);
    if (host.port < 1 || host.port > 65535)
        throw AssertionException("port " + std::to_string(host.port) + " is outside 1-65535",
                                 __FILE__, __LINE__);
    // The station names the linked pad by the @open's last field when the
    // caller leaves it empty: the pad's name, which follows "Outbound." in
    // the module's pin names (another pin sends its whole name).
    CmdHost address = host;
    if (address.extra.empty()) {
        constexpr std::string_view kPadPin = "Outbound.";
        const std::string_view pinName = address.pinName;
        address.extra = pinName.starts_with(kPadPin) ? pinName.substr(kPadPin.size()) : pinName;
    }
    pin(host.pinName).point(address);
}

void AsyncSocketService::BindInboundEndpoint(const char*, const char*) {
    logNotSupported("BindInboundEndpoint");
}

void AsyncSocketService::EnableListenPort(int, int) { logNotSupported("EnableListenPort"); }

void AsyncSocketService::CreateAsyncSocketServer(int, int, int) {
    logNotSupported("CreateAsyncSocketServer");
}

void AsyncSocketService::SetParameter(const char*, int) { logNotSupported("SetParameter"); }

void AsyncSocketService::wire(std::string_view pinName, PinSink* sink) {
    pin(pinName).setSink(sink);
}

void AsyncSocketService::send(std::string_view pinName, std::string_view line) {
    pin(pinName).send(line);
}

OutboundPin& AsyncSocketService::pin(std::string_view pinName) {
    auto found = pins_.find(pinName);
    if (found == pins_.end())
        found = pins_
                    .emplace(std::string(pinName),
                             std::make_unique<OutboundPin>(io_, std::string(pinName), options_))
                    .first;
    return *found->second;
}

const OutboundPin* AsyncSocketService::findPin(std::string_view pinName) const {
    const auto found = pins_.find(pinName);
    return found == pins_.end() ? nullptr : found->second.get();
}

} // namespace kx::net
