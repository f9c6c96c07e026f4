// HTTP/1.1 on Boost.Beast's blocking calls, with a deadline on the stream.
#include "HttpGet.h"

#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kx::systemtest {

// Opens a new connection for each call, sends one GET and reads one response. The answer is filled
// in only after the whole response has been read, so an error in connecting, writing or reading
// returns it with status 0.
HttpAnswer httpGet(uint16_t port, const std::string& target, const std::string& token) {
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(5));
    HttpAnswer answer;
    boost::beast::error_code error;
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), port}, error);
    if (error)
        return answer;
    // 11 is how Beast writes HTTP version 1.1.
    http::request<http::string_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    if (!token.empty())
        request.set(http::field::authorization, "Bearer " + token);
    // Tells the server that no further request follows on this connection.
    request.keep_alive(false);
    http::write(stream, request, error);
    if (error)
        return answer;
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response, error);
    if (error)
        return answer;
    // An HTTP refusal such as 401 also gets here, so callers can tell it from a failed exchange.
    answer.status = response.result_int();
    answer.contentType = std::string(response[http::field::content_type]);
    answer.body = response.body();
    return answer;
}

} // namespace kx::systemtest
