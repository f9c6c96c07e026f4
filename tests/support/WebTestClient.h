// What tests of web servers share: the server's loop on a thread of its own
// (built before it starts, torn down on it), and a blocking loopback client
// for HTTP requests and WebSockets.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace kx::test {

// Runs io on its own thread from start() until stop(). What lives on the loop
// is made before start() and taken down with onLoop() before stop().
class LoopThread {
public:
    explicit LoopThread(boost::asio::io_context& io) : io_(io), work_(io.get_executor()) {}
    ~LoopThread() { stop(); }

    void start() {
        thread_ = std::thread([this] { io_.run(); });
    }
    // Runs call on the loop and waits for it.
    void onLoop(std::function<void()> call) {
        std::promise<void> done;
        boost::asio::post(io_, [&] {
            call();
            done.set_value();
        });
        done.get_future().wait();
    }
    void stop() {
        work_.reset();
        if (thread_.joinable())
            thread_.join();
    }

private:
    boost::asio::io_context& io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

// A blocking client of a server on 127.0.0.1:port.
class WebTestClient {
public:
    using WebSocket = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

    explicit WebTestClient(uint16_t port) : port_(port) {}

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string ownOrigin() const { return "http://" + host(); }

    boost::beast::http::response<boost::beast::http::string_body>
    request(const std::string& target, const std::map<std::string, std::string>& headers = {},
            boost::beast::http::verb verb = boost::beast::http::verb::get,
            const std::string& body = {}) {
        namespace http = boost::beast::http;
        boost::asio::ip::tcp::socket socket(io_);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port_});
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, host());
        for (const auto& [name, value] : headers)
            req.set(name, value);
        if (!body.empty()) {
            req.body() = body;
            req.prepare_payload();
        }
        http::write(socket, req);
        boost::beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.skip(verb == http::verb::head);
        http::read(socket, buffer, parser);
        return parser.release();
    }

    // Throws boost::beast::system_error when the handshake is refused.
    // cookie: a Cookie header to send, if not empty.
    std::unique_ptr<WebSocket> openSocket(const std::string& target, const std::string& origin,
                                          const std::string& cookie = {}) {
        namespace websocket = boost::beast::websocket;
        auto ws = std::make_unique<WebSocket>(io_);
        ws->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port_});
        ws->set_option(
            websocket::stream_base::decorator([origin, cookie](websocket::request_type& req) {
                req.set(boost::beast::http::field::origin, origin);
                if (!cookie.empty())
                    req.set(boost::beast::http::field::cookie, cookie);
            }));
        ws->handshake(host(), target);
        return ws;
    }
    std::unique_ptr<WebSocket> openSocket(const std::string& target) {
        return openSocket(target, ownOrigin());
    }

    static std::string readText(WebSocket& ws) {
        boost::beast::flat_buffer buffer;
        ws.read(buffer);
        return boost::beast::buffers_to_string(buffer.data());
    }
    static nlohmann::json readJson(WebSocket& ws) { return nlohmann::json::parse(readText(ws)); }
    static void send(WebSocket& ws, const nlohmann::json& message) {
        ws.write(boost::asio::buffer(message.dump()));
    }

private:
    uint16_t port_;
    boost::asio::io_context io_;
};

} // namespace kx::test
