// Sessions of the control port: the token check, then one answered command per line.
#include "control/ControlPort.h"

#include <stdexcept>

#include <boost/asio/post.hpp>

#include "Switchyard/CmdParser.h"
#include "control/ControlInput.h"
#include "net/LineConnection.h"
#include "net/LinkLine.h"
#include "net/LoopTimer.h"
#include "net/TokenCompare.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

log4cplus::Logger logger() { return hostLogger("Control"); }

constexpr const char* kControlEndpoint = "Ctrl";
constexpr std::chrono::seconds kOpenTimeout{10};
// Before the token is checked a client may send one short line: a stranger
// holds next to nothing here.
constexpr size_t kOpenLineLimit = 1024;

const net::HostPort& checked(const net::HostPort& where, const std::string& token) {
    if (token.empty())
        throw std::runtime_error("the control port needs an access token");
    if (!net::isLoopbackHost(where.host))
        throw std::runtime_error("the control port listens on loopback only, not " + where.host);
    return where;
}

} // namespace

class ControlPort::Session final : private net::LineConnectionDelegate {
public:
    Session(boost::asio::io_context& loop, ControlPort& port, uint64_t id,
            std::shared_ptr<net::LineConnection> connection, net::ConnectionSlot slot)
        : loop_(loop), port_(port), id_(id), connection_(std::move(connection)),
          slot_(std::move(slot)), openTimer_(loop) {
        connection_->setMaxLineLength(kOpenLineLimit);
        connection_->start(this);
        // A client that never opens must not hold its session for ever.
        openTimer_.start(kOpenTimeout, [this] {
            LOG4CPLUS_WARN(logger(),
                           "control client " << connection_->peer() << " did not open in time");
            connection_->finish(net::composeLinkError("no @open in time"));
        });
    }
    ~Session() {
        if (opened_)
            port_.metrics_.controlClients().Decrement();
        connection_->close();
    }

    size_t bufferedOutput() const { return connection_->bufferedOutput(); }

private:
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
        port_.warnings_.start();
        const DeliveryResult result = port_.input_.submit(line);
        for (const std::string& warning : port_.warnings_.take())
            connection_->send(net::composeLinkWarn(warning));
        if (result.ok) {
            connection_->send(net::composeLinkOk());
        } else {
            LOG4CPLUS_WARN(logger(),
                           "control client " << connection_->peer() << ": " << result.error);
            connection_->send(net::composeLinkError(result.error));
        }
        holdBackUntilQueuedWorkRan();
    }

    // The command's consequences are posted onto the loop (shell sends, pin
    // writes); the next line is read once they have run, so a fast client
    // cannot pile up work ahead of everyone else.
    void holdBackUntilQueuedWorkRan() {
        connection_->pause();
        boost::asio::post(loop_, [connection = connection_] { connection->resume(); });
    }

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
            LOG4CPLUS_WARN(logger(), "control client " << connection_->peer() << " refused");
            connection_->finish(net::composeLinkError("access denied"));
            return;
        }
        opened_ = true;
        port_.metrics_.controlClients().Increment();
        connection_->setMaxLineLength(CmdParser::kMaxLineLength);
        connection_->send(net::composeLinkOk());
        LOG4CPLUS_INFO(logger(), "control client " << connection_->peer() << " connected");
    }

    void onClosed(net::LineConnection&, std::string_view) override { port_.sessionClosed(id_); }

    boost::asio::io_context& loop_; // not owned; outlives this
    ControlPort& port_;             // not owned; owns this
    const uint64_t id_;
    std::shared_ptr<net::LineConnection> connection_;
    net::ConnectionSlot slot_;
    net::LoopTimer openTimer_;
    bool opened_ = false;
};

ControlPort::ControlPort(boost::asio::io_context& loop, const net::HostPort& where,
                         std::string token, ControlInput& input, HostMetrics& metrics,
                         size_t maxClients)
    : loop_(loop), token_(std::move(token)), input_(input), metrics_(metrics), guard_(loop),
      listener_(
          loop, checked(where, token_),
          [this](boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot) {
              accept(std::move(socket), std::move(slot));
          },
          maxClients),
      healthCheck_(metrics.program().health().addListener("control port", listener_)),
      scrapeHook_(metrics.program().registry().onScrape([this] {
          for (const auto& [id, session] : sessions_)
              metrics_.addQueuedOutput(OutputPeer::Control, session->bufferedOutput());
      })) {
    LOG4CPLUS_INFO(logger(), "control port on " << listener_.address() << " for "
                                                << input_.endpoint().text());
}

ControlPort::~ControlPort() = default;

void ControlPort::accept(boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot) {
    const uint64_t id = nextId_++;
    auto connection = net::LineConnection::create(std::move(socket), "control client");
    sessions_.emplace(
        id, std::make_unique<Session>(loop_, *this, id, std::move(connection), std::move(slot)));
}

void ControlPort::sessionClosed(uint64_t id) {
    // Called from the session's own callback: it is destroyed later, from the loop.
    guard_.post([this, id] { sessions_.erase(id); });
}

} // namespace kx::host
