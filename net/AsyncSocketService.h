// The asynchronous socket service: a set of outbound pins by name, pointed
// through the "as:" control protocol and wired by the host to the endpoints
// that talk through them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "net/OutboundPin.h"

namespace kx::net {

class PinSink;

// Lives on the loop's thread; the io_context outlives it. Pins are made on
// first use (pointing, wiring or sending) and live as long as the service.
// Destroying the service closes every pin and raises nothing; the host
// disconnects the wired endpoints itself.
class AsyncSocketService final : public AsyncSocketServiceCtrlIntf {
public:
    explicit AsyncSocketService(boost::asio::io_context& io, PinOptions options = {});
    ~AsyncSocketService() override;
    AsyncSocketService(const AsyncSocketService&) = delete;
    AsyncSocketService& operator=(const AsyncSocketService&) = delete;

    // Points the pin host.pinName (see OutboundPin::point). A request without
    // a pin name, a host or a port in 1..65535 changes nothing: it throws
    // AssertionException naming the field.
    void SetOutboundAddr(const CmdHost& host) override;
    // Not offered by this service: logged at WARN and ignored.
    void BindInboundEndpoint(const char* pinName, const char* endpointName) override;
    void EnableListenPort(int port, int enable) override;
    void CreateAsyncSocketServer(int port, int backlog, int flags) override;
    void SetParameter(const char* name, int value) override;

    // Wires the pin to sink (not owned; null unwires); see OutboundPin::setSink.
    void wire(std::string_view pinName, PinSink* sink);
    // Sends a command line on the pin; see OutboundPin::send.
    void send(std::string_view pinName, std::string_view line);

    // The pin, made on first use.
    OutboundPin& pin(std::string_view pinName);
    // The pin, or null when it was never used.
    const OutboundPin* findPin(std::string_view pinName) const;

private:
    boost::asio::io_context& io_;
    const PinOptions options_;
    std::map<std::string, std::unique_ptr<OutboundPin>, std::less<>> pins_;
};

} // namespace kx::net
