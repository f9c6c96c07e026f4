// Sessions of the control port: the token check, then one answered command per line.
#include "control/ControlPort.h"

#include <stdexcept>

#include "Switchyard/CmdParser.h"
#include "control/ControlEndpoint.h"
#include "control/ControlInput.h"
#include "net/LineConnection.h"
#include "net/LinkLine.h"
#include "net/LogBurst.h"
#include "net/LoopTimer.h"
#include "net/TokenCompare.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

log4cplus::Logger logger() { return hostLogger("Control"); }

constexpr std::chrono::seconds kOpenTimeout{10};
// Before the token is checked a client may send one short line: a stranger
// holds next to nothing here.
constexpr size_t kOpenLineLimit = 1024;

std::shared_ptr<boost::asio::ssl::context> serverTls(const net::HostPort& where,
                                                     const std::string& token,
                                                     const std::optional<tls::ServerFiles>& files) {
    if (token.empty())
        throw std::runtime_error("the control port needs an access token");
    requireControlTlsBeyondLoopback(where, files.has_value(), "a TLS certificate and key");
    if (!files)
        return nullptr;
    return std::make_shared<boost::asio::ssl::context>(
        tls::serverContext(*files, "control port TLS certificate", "control port TLS key"));
}

// A client refused for want of room gets no line: over TLS it could not read
// one before the handshake, and a line in clear would break it.
void refuseSilently(boost::asio::ip::tcp::socket&) {}

} // namespace

void requireControlTlsBeyondLoopback(const net::HostPort& where, bool hasTls,
                                     const std::string& giveTls) {
    if (!hasTls && !net::isLoopbackHost(where.host))
        throw std::runtime_error("the control port on " + net::formatHostPort(where) +
                                 " would be beyond loopback without TLS: give " + giveTls +
                                 ", or listen on 127.0.0.1");
}

class ControlPort::Session final : private net::LineConnectionDelegate {
public:
    Session(boost::asio::io_context& loop, ControlPort& port, uint64_t id,
            std::shared_ptr<net::LineConnection> connection, net::ConnectionSlot slot)
        : port_(port), id_(id), connection_(std::move(connection)), slot_(std::move(slot)),
          openTimer_(loop) {
        connection_->setMaxLineLength(kOpenLineLimit);
        connection_->setStranger(true);
        connection_->start(this);
        // A client that never opens must not hold its session for ever.
        openTimer_.start(kOpenTimeout, [this] { closeUnopened(); });
        // The listener closes a client still without its token when its short
        // time is up or a newcomer needs the place.
        slot_.onDisplaced([this] { closeUnopened(); });
    }
    ~Session() {
        if (opened_)
            port_.metrics_.controlClients().Decrement();
        connection_->close();
    }

    size_t bufferedOutput() const { return connection_->bufferedOutput(); }

private:
    void closeUnopened() {
        KX_LOG_BURST(WARN, logger(),
                     "control client " << connection_->peer() << " did not open in time");
        connection_->finish(net::composeLinkError("no @open in time"));
    }

    void onLine(net::LineConnection&, std::string_view line) override {
        if (!opened_) {
            open(line);
            return;
        }
        if (line == kNamesRequest) {
            const KnownNames& names = port_.input_.names();
            for (NameKind kind : {NameKind::Pad, NameKind::Pattern, NameKind::Tour})
                for (const std::string& name : names.names(kind))
                    connection_->send(composeNameLine(kind, name));
            connection_->send(net::composeLinkOk());
            return;
        }
        if (net::isLinkLine(line)) {
            connection_->send(net::composeLinkError("a link line after @open is no command"));
            return;
        }
        if (port_.answering_ != 0) {
            // Another client's command is being answered: what is logged
            // meanwhile is its. This line waits its turn.
            deferred_ = std::string(line);
            connection_->pause();
            port_.waiting_.push_back(id_);
            return;
        }
        run(line);
    }

    // Runs a command line and answers it once the work it queued on the loop
    // has run too (shell sends, pin writes), so that what that work logged,
    // or a refusal by a service the command wrote to, reaches the client. The
    // client's next line is read only then: a fast client cannot pile up
    // work ahead of everyone else.
    void run(std::string_view line) {
        port_.answering_ = id_;
        port_.warnings_.start();
        const DeliveryResult result = port_.input_.submit(line);
        connection_->pause();
        port_.guard_.post([&port = port_, id = id_, result] {
            const auto session = port.sessions_.find(id);
            if (session != port.sessions_.end())
                session->second->answer(result);
            port.answerNext();
        });
    }

    void answer(DeliveryResult result) {
        const WarningCollector::Collected collected = port_.warnings_.take();
        if (result.ok && collected.refusal) {
            // The command itself was applied; what it asked of a service was not.
            result = {false, *collected.refusal};
        }
        for (const std::string& warning : collected.lines)
            if (!collected.refusal || warning != *collected.refusal || result.ok)
                connection_->send(net::composeLinkWarn(warning));
        if (result.ok) {
            connection_->send(net::composeLinkOk());
        } else {
            LOG4CPLUS_WARN(logger(),
                           "control client " << connection_->peer() << ": " << result.error);
            connection_->send(net::composeLinkError(result.error));
        }
        connection_->resume();
    }

public:
    // Runs the line that waited for another client's answer.
    void runDeferred() {
        const std::string line = std::move(deferred_);
        connection_->resume();
        run(line);
    }

private:
    void open(std::string_view line) {
        bool granted = false;
        try {
            const net::LinkLine link = net::parseLinkLine(line);
            granted = link.kind == net::LinkLine::Kind::Open &&
                      link.open.remoteEndpoint == kControlEndpoint &&
                      net::constantTimeEquals(link.open.remoteArg1, port_.token_);
        } catch (const CmdParseError&) {
            granted = false;
        }
        openTimer_.cancel();
        if (!granted) {
            // Which part was wrong is not told: a prober learns nothing.
            KX_LOG_BURST(WARN, logger(), "control client " << connection_->peer() << " refused");
            connection_->finish(net::composeLinkError("access denied"));
            return;
        }
        opened_ = true;
        slot_.admit();
        connection_->setStranger(false);
        port_.metrics_.controlClients().Increment();
        connection_->setMaxLineLength(CmdParser::kMaxLineLength);
        connection_->send(net::composeLinkOk());
        LOG4CPLUS_INFO(logger(), "control client " << connection_->peer() << " connected");
    }

    void onClosed(net::LineConnection&, std::string_view) override { port_.sessionClosed(id_); }

    ControlPort& port_; // not owned; owns this
    const uint64_t id_;
    std::shared_ptr<net::LineConnection> connection_;
    net::ConnectionSlot slot_;
    net::LoopTimer openTimer_;
    std::string deferred_; // a line waiting for another client's answer
    bool opened_ = false;
};

void ControlPort::answerNext() {
    answering_ = 0;
    while (!waiting_.empty() && answering_ == 0) {
        const uint64_t id = waiting_.front();
        waiting_.pop_front();
        if (const auto session = sessions_.find(id); session != sessions_.end())
            session->second->runDeferred();
    }
}

ControlPort::ControlPort(boost::asio::io_context& loop, const net::HostPort& where,
                         std::string token, const std::optional<tls::ServerFiles>& tls,
                         ControlInput& input, HostMetrics& metrics, size_t maxClients)
    : loop_(loop), token_(std::move(token)), tls_(serverTls(where, token_, tls)), input_(input),
      metrics_(metrics), guard_(loop),
      listener_(
          loop, where,
          [this](boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot) {
              accept(std::move(socket), std::move(slot));
          },
          net::ListenerLimits{.maxConnections = maxClients},
          tls_ ? net::TcpListener::Refusal(refuseSilently) : net::TcpListener::Refusal()),
      healthCheck_(metrics.program().health().addListener("control port", listener_)),
      scrapeHook_(metrics.program().registry().onScrape([this] {
          for (const auto& [id, session] : sessions_)
              metrics_.addQueuedOutput(OutputPeer::Control, session->bufferedOutput());
      })) {
    LOG4CPLUS_INFO(logger(), "control port on " << listener_.address() << (tls_ ? " (TLS)" : "")
                                                << " for " << input_.endpoint().text());
}

ControlPort::~ControlPort() = default;

void ControlPort::accept(boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot) {
    const uint64_t id = nextId_++;
    auto connection =
        net::LineConnection::create(tls_ ? net::LineStream::tlsServer(std::move(socket), tls_)
                                         : net::LineStream(std::move(socket)),
                                    "control client");
    sessions_.emplace(
        id, std::make_unique<Session>(loop_, *this, id, std::move(connection), std::move(slot)));
}

void ControlPort::sessionClosed(uint64_t id) {
    // Called from the session's own callback: it is destroyed later, from the loop.
    guard_.post([this, id] { sessions_.erase(id); });
}

} // namespace kx::host
