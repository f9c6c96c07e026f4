// Blocking HTTP and WebSocket clients for tests of programs that serve pages:
// the server runs on its own loop thread, the test talks to it from its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace kx::test {

// Blocking reads on the socket give up after a few seconds (they throw), so a
// server that never answers fails the test instead of hanging it.
inline void boundReads(boost::asio::ip::tcp::socket& socket) {
    const timeval limit{5, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

struct HttpAnswer {
    unsigned status = 0;
    std::string body;
    boost::beast::http::response<boost::beast::http::string_body> response;
};

// One request on a connection of its own to 127.0.0.1:port.
inline HttpAnswer httpGet(boost::asio::io_context& io, uint16_t port, const std::string& target,
                          const std::map<std::string, std::string>& headers = {},
                          boost::beast::http::verb verb = boost::beast::http::verb::get) {
    namespace http = boost::beast::http;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boundReads(socket);
    http::request<http::string_body> request{verb, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers)
        request.set(name, value);
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.skip(verb == http::verb::head);
    http::read(socket, buffer, parser);
    HttpAnswer answer;
    answer.response = parser.release();
    answer.status = answer.response.result_int();
    answer.body = answer.response.body();
    return answer;
}

using WebSocketClient = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

// The origin a page served from 127.0.0.1:port has.
inline std::string pageOrigin(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// Opens a WebSocket to 127.0.0.1:port with the Origin given; throws
// boost::beast::system_error when the handshake is refused.
inline std::unique_ptr<WebSocketClient> openWebSocket(boost::asio::io_context& io, uint16_t port,
                                                      const std::string& target,
                                                      const std::string& origin) {
    namespace http = boost::beast::http;
    namespace websocket = boost::beast::websocket;
    auto ws = std::make_unique<WebSocketClient>(io);
    ws->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boundReads(ws->next_layer());
    ws->set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
    websocket::response_type response;
    boost::beast::error_code error;
    ws->handshake(response, "127.0.0.1:" + std::to_string(port), target, error);
    if (error)
        throw boost::beast::system_error(error);
    return ws;
}

// The next text message; throws boost::beast::system_error when the socket closes.
inline std::string readMessage(WebSocketClient& ws) {
    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    return boost::beast::buffers_to_string(buffer.data());
}

} // namespace kx::test
