// A station for pin tests: accepts connections, answers @open as told and
// records every line it gets, so a test can see what a pin put on the wire.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "net/LineConnection.h"
#include "net/LinkLine.h"
#include "net/TcpListener.h"

namespace kx::test {

class FakeStation {
public:
    enum class Answer { Ok, Refuse, Silent, Hangup, OkThenHangup };

    FakeStation(boost::asio::io_context& io, uint16_t port = 0, Answer answer = Answer::Ok)
        : answer_(answer), listener_(io, {"127.0.0.1", port},
                                     [this](boost::asio::ip::tcp::socket socket,
                                            net::ConnectionSlot) { accept(std::move(socket)); }) {}
    ~FakeStation() {
        for (auto& peer : peers_)
            peer->connection->close();
    }
    FakeStation(const FakeStation&) = delete;
    FakeStation& operator=(const FakeStation&) = delete;

    uint16_t port() const { return listener_.port(); }
    // Sends a line to the newest connection.
    void send(const std::string& line) { peers_.back()->connection->send(line); }
    bool newestIsOpen() const { return !peers_.empty() && peers_.back()->connection->isOpen(); }
    size_t accepted() const { return peers_.size(); }

    // Every line received, over all connections, in order.
    std::vector<std::string> lines;
    // Called at each accept, before anything is read.
    std::function<void()> onAccept;

private:
    struct Peer final : net::LineConnectionDelegate {
        Peer(FakeStation& station, std::shared_ptr<net::LineConnection> connection)
            : station(station), connection(std::move(connection)) {}
        void onLine(net::LineConnection&, std::string_view line) override {
            station.lines.emplace_back(line);
            if (!net::isLinkLine(line))
                return;
            switch (station.answer_) {
            case Answer::Ok:
                connection->send(net::composeLinkOk());
                break;
            case Answer::Refuse:
                connection->finish(net::composeLinkError("bad token"));
                break;
            case Answer::Hangup:
                connection->close();
                break;
            case Answer::OkThenHangup:
                connection->finish(net::composeLinkOk());
                break;
            case Answer::Silent:
                break;
            }
        }
        void onClosed(net::LineConnection&, std::string_view) override {}

        FakeStation& station; // not owned; owns this
        std::shared_ptr<net::LineConnection> connection;
    };

    void accept(boost::asio::ip::tcp::socket socket) {
        if (onAccept)
            onAccept();
        auto peer = std::make_unique<Peer>(
            *this, net::LineConnection::create(std::move(socket), "fake station"));
        peer->connection->start(peer.get());
        peers_.push_back(std::move(peer));
    }

    const Answer answer_;
    std::vector<std::unique_ptr<Peer>> peers_;
    net::TcpListener listener_;
};

} // namespace kx::test
