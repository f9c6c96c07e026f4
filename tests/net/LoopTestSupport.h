// Test support for code on the event loop: running the loop until something
// holds (always within a bound), a raw loopback client that writes bytes and
// reads lines, and a capture of log lines.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include "net/PinSink.h"

namespace kx::test {

// A pin's sink that counts its events and keeps the lines it got.
struct CountingSink final : net::PinSink {
    void onConnected() override { ++connected; }
    void onDisconnected() override { ++disconnected; }
    void onLine(std::string_view line) override { lines.emplace_back(line); }
    int connected = 0;
    int disconnected = 0;
    std::vector<std::string> lines;
};

using namespace std::chrono_literals;

// Runs the loop until done() holds or timeout passes; returns done().
inline bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (io.run_one_for(10ms) == 0 && io.stopped()) {
            io.restart();
            std::this_thread::sleep_for(1ms);
        }
    }
    return true;
}

// Runs the loop for a while, for checks that something does not happen.
inline void runFor(boost::asio::io_context& io, std::chrono::milliseconds duration) {
    runUntil(
        io, [] { return false; }, duration);
}

// A client socket on the test's loop: connects at once, writes blocking (test
// data fits the socket buffers), reads lines as the loop runs.
class RawClient {
public:
    // from: the loopback address to connect from (any other 127.x works on Linux).
    RawClient(boost::asio::io_context& io, uint16_t port, const char* from = "127.0.0.1")
        : io_(io), state_(std::make_shared<State>(io)) {
        state_->socket.open(boost::asio::ip::tcp::v4());
        state_->socket.bind({boost::asio::ip::make_address(from), 0});
        state_->socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        startRead(state_);
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void write(std::string_view bytes) {
        boost::system::error_code ignored;
        boost::asio::write(state_->socket, boost::asio::buffer(bytes.data(), bytes.size()),
                           ignored);
    }
    void writeLine(std::string_view line) { write(std::string(line) + "\n"); }

    // The next line received (without LF), or null when the peer closed or
    // nothing came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 3000ms) {
        runUntil(
            io_, [this] { return hasLine() || state_->closed; }, timeout);
        if (!hasLine())
            return std::nullopt;
        const size_t end = state_->received.find('\n');
        std::string line = state_->received.substr(0, end);
        state_->received.erase(0, end + 1);
        return line;
    }
    // True once the peer has closed (after every line it sent was read).
    bool waitClosed(std::chrono::milliseconds timeout = 3000ms) {
        return runUntil(
            io_, [this] { return state_->closed; }, timeout);
    }
    // Sends RST instead of FIN, so the peer's next write fails.
    void abort() {
        boost::system::error_code ignored;
        state_->socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        close();
    }
    void close() {
        boost::system::error_code ignored;
        state_->socket.close(ignored);
    }
    // Makes the receive buffer small, so a peer that writes fills it soon.
    void shrinkReceiveBuffer() {
        state_->socket.set_option(boost::asio::socket_base::receive_buffer_size(4096));
    }
    // Stops reading: what the peer sends piles up.
    void stopReading() { state_->paused = true; }

private:
    struct State {
        explicit State(boost::asio::io_context& io) : socket(io) {}
        boost::asio::ip::tcp::socket socket;
        std::array<char, 4096> chunk{};
        std::string received;
        bool closed = false;
        bool paused = false;
    };

    bool hasLine() const { return state_->received.find('\n') != std::string::npos; }

    static void startRead(const std::shared_ptr<State>& state) {
        state->socket.async_read_some(
            boost::asio::buffer(state->chunk),
            [state](const boost::system::error_code& error, size_t count) {
                if (error) {
                    state->closed = true;
                    return;
                }
                state->received.append(state->chunk.data(), count);
                if (!state->paused)
                    startRead(state);
            });
    }

    boost::asio::io_context& io_;
    std::shared_ptr<State> state_; // shared with the read in flight
};

// Collects the messages of every log line while it lives.
class LogCapture {
public:
    LogCapture() : appender_(new Appender(this)) {
        log4cplus::Logger::getRoot().addAppender(appender_);
        previousLevel_ = log4cplus::Logger::getRoot().getLogLevel();
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    }
    ~LogCapture() {
        log4cplus::Logger::getRoot().removeAppender(appender_);
        log4cplus::Logger::getRoot().setLogLevel(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(std::string_view text) const {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    class Appender : public log4cplus::Appender {
    public:
        explicit Appender(LogCapture* owner) : owner_(owner) {}
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override {
            std::lock_guard lock(owner_->mutex_);
            owner_->lines_.push_back(log4cplus::getLogLevelManager().toString(event.getLogLevel()) +
                                     " " + event.getMessage());
        }

    private:
        LogCapture* owner_; // not owned; outlives the appender's registration
    };

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    log4cplus::SharedAppenderPtr appender_;
    log4cplus::LogLevel previousLevel_;
};

} // namespace kx::test
