// The client side of the control port: one connection (plain on loopback,
// else TLS with the host's certificate checked), opened with the token, then
// one command at a time and its answer. Blocking, every wait bounded; used
// by `screendeck-host control`.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "control/KnownNames.h"
#include "net/HostPort.h"
#include "net/LineReader.h"
#include "net/LineStream.h"
#include "tls/PeerCheck.h"

namespace kx::host {

class ControlClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the port answered to one command.
struct ControlAnswer {
    bool ok = false;
    std::vector<std::string> warnings; // as the port sent them (may hold any byte)
    std::string error;                 // when not ok
};

class ControlClient {
public:
    // Connects to where and opens with the token: over TLS when check is
    // given (the host's certificate must pass it before the token goes
    // out), else in clear, which only loopback gets. Throws
    // ControlClientError saying why: no connection, a certificate refused,
    // the token refused, no answer in time.
    ControlClient(const net::HostPort& where, const std::string& token,
                  const std::optional<tls::PeerCheck>& check = std::nullopt,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // Why the line cannot go on the wire (a byte that is not printable
    // ASCII, which the port would answer by closing), or empty when it can.
    static std::string whyUnsendable(std::string_view line);

    // Sends one command line and waits for its answer. Throws
    // ControlClientError for a line that cannot go on the wire (nothing is
    // sent), or when the connection is lost or no answer comes in time.
    ControlAnswer command(std::string_view line);

    // The pads, patterns and tours the host's control endpoint was given, as
    // the port tells them. Throws ControlClientError as command does.
    std::vector<std::pair<NameKind, std::string>> names();

private:
    std::string readLine();
    void sendLine(std::string_view line);
    // Runs the loop until done is set; throws when the deadline comes first
    // (and the client is then given up).
    void runUntil(const bool& done, std::chrono::steady_clock::time_point deadline);

    std::chrono::milliseconds timeout_;
    boost::asio::io_context io_;
    std::optional<net::LineStream> stream_;
    net::LineReader reader_;
    bool broken_ = false; // an operation was abandoned: nothing more goes
};

} // namespace kx::host
