// The web server over loopback: the token on every route and socket (bearer,
// subprotocol and query forms, never a cookie), public static files, the
// origin check of upgrades, Connection: close and HTTP/1.0 on every answer,
// paths that try to leave the root, WebSocket messages that are malformed or
// too large, and the connection limit.
#include "webserver/WebServer.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "support/IdleFlood.h"
#include "support/WebTestClient.h"
#include "webserver/AccessToken.h"
#include "webserver/StaticFiles.h"

namespace kx::web {
namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using namespace std::chrono_literals;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

// A server on its own loop thread, a web root with a page and a script, a
// file beside the root that no request may reach, and an echo socket.
class WebServerTest : public ::testing::Test {
protected:
    // Routes, pages and sockets are registered and the port is read before loop_.start(), while no
    // handler can run yet, so none of this needs a lock.
    void SetUp() override {
        base_ = std::filesystem::temp_directory_path() /
                ("sdweb-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_ / "root" / "sub");
        writeFile(base_ / "root" / "index.html", "<p>index</p>");
        writeFile(base_ / "root" / "app.js", "export const x = 1;");
        writeFile(base_ / "root" / "pad.html", "<p>pad</p>");
        writeFile(base_ / "secret.txt", "password=hunter2");
        // root/sub/out points back at base_, so /sub/out/secret.txt has no ".." in it and still
        // names the file beside the root. A check of the path's text alone would let it through.
        std::filesystem::create_directory_symlink(base_, base_ / "root" / "sub" / "out");

        WebServerOptions options;
        options.token = kToken;
        options.root = base_ / "root";
        options.maxMessageBytes = 1024;
        server_ = std::make_unique<WebServer>(io_, options);
        server_->addRoute("/api/status", [](const WebRequest& request) {
            return WebReply{
                200, "application/json",
                nlohmann::json{{"who", request.query.count("who") ? request.query.at("who") : ""}}
                    .dump()};
        });
        // This also serves addresses below it: /pad/Pad1 gets pad.html, though the root has no
        // file of that name.
        server_->addPage("/pad", "pad.html");
        WebSocketRoute echo;
        // The socket greets on opening, so the first message a client reads is the hello, and a
        // test that wants an echo has to read that one first. With "?pad=Pad1" it is
        // {"hello":"Pad1"}, without it {"hello":""}.
        echo.onOpen = [](const std::shared_ptr<WebSocketSession>& session) {
            const auto& query = session->request().query;
            session->send(nlohmann::json{{"hello", query.count("pad") ? query.at("pad") : ""}});
        };
        echo.onMessage = [](WebSocketSession& session, const nlohmann::json& message) {
            // Valid JSON can still be refused: throwing WebMessageError here makes the server
            // close this socket and leave the others open.
            if (!message.contains("say"))
                throw WebMessageError("no \"say\"");
            session.send(nlohmann::json{{"echo", message["say"]}});
        };
        // Runs on the loop's thread while the test reads the count from its own, hence the mutex.
        // It captures the fixture, so the server must be gone before the fixture is.
        echo.onClose = [this](WebSocketSession&) {
            std::lock_guard lock(mutex_);
            ++closed_;
        };
        server_->addWebSocket("/ws", echo);
        port_ = server_->port();
        loop_.start();
    }

    void TearDown() override {
        loop_.onLoop([this] { server_.reset(); });
        loop_.stop();
        std::filesystem::remove_all(base_);
    }

    struct Answer {
        unsigned status = 0;
        std::string body;
        http::response<http::string_body> response;
    };

    Answer get(const std::string& target, const std::map<std::string, std::string>& headers = {},
               http::verb verb = http::verb::get) {
        Answer answer;
        answer.response = client().request(target, headers, verb);
        answer.status = answer.response.result_int();
        answer.body = answer.response.body();
        return answer;
    }

    test::WebTestClient& client() {
        if (!client_)
            client_ = std::make_unique<test::WebTestClient>(port_);
        return *client_;
    }
    std::string ownOrigin() { return client().ownOrigin(); }
    std::unique_ptr<test::WebTestClient::WebSocket> openSocket(const std::string& target,
                                                               const std::string& origin) {
        return client().openSocket(target, origin);
    }
    static std::string readText(test::WebTestClient::WebSocket& ws) {
        return test::WebTestClient::readText(ws);
    }

    int closedCount() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::filesystem::path base_;
    boost::asio::io_context io_;
    test::LoopThread loop_{io_};
    std::unique_ptr<WebServer> server_;
    uint16_t port_ = 0;
    std::unique_ptr<test::WebTestClient> client_;
    std::mutex mutex_;
    int closed_ = 0;
};

TEST_F(WebServerTest, EveryRouteAndSocketNeedsTheToken) {
    // The 7 rows run against both resources, which makes 14 requests. The expected body is the
    // same throughout, so an answer does not tell which part was wrong. /ws is asked with a plain
    // GET here, and the missing or wrong token still decides the answer.
    const struct {
        std::map<std::string, std::string> headers;
        std::string query;
        const char* why;
    } refusals[] = {
        {{}, "", "no token at all"},
        {{}, "?token=wrong", "a wrong token"},
        {{}, "?token=", "an empty token"},
        {{{"Cookie", "web-" + std::to_string(port_) + "=" + kToken}}, "", "a cookie: never read"},
        {{{"Authorization", "Bearer wrong"}}, "", "a wrong bearer token"},
        {{{"Authorization", "Basic " + std::string(kToken)}}, "", "another scheme"},
        {{{"Sec-WebSocket-Protocol", "screendeck, token.wrong"}}, "", "a wrong subprotocol offer"},
    };
    for (const char* resource : {"/api/status", "/ws"}) {
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(std::string(resource) + ": " + refusal.why);
            const Answer answer = get(resource + refusal.query, refusal.headers);
            EXPECT_EQ(answer.status, 403u);
            EXPECT_EQ(answer.body, "access denied\n");
            EXPECT_FALSE(answer.response["Content-Security-Policy"].empty());
        }
    }
    // The two accepted forms. The second begins with "&" because the target already has a query:
    // "/api/status?who=me&token=...". The answer {"who":"me"} also shows that the other parameter
    // still arrives.
    for (const auto& form : std::vector<std::pair<std::map<std::string, std::string>, std::string>>{
             {{{"Authorization", std::string("Bearer ") + kToken}}, ""},
             {{}, std::string("&token=") + kToken}}) {
        const Answer api = get("/api/status?who=me" + form.second, form.first);
        EXPECT_EQ(api.status, 200u);
        EXPECT_EQ(api.body, R"({"who":"me"})");
        EXPECT_EQ(api.response[http::field::content_type], "application/json");
        EXPECT_TRUE(api.response[http::field::set_cookie].empty());
    }
}

TEST_F(WebServerTest, StaticFilesArePublicAndNoCookieIsEverSet) {
    const Answer first = get("/");
    ASSERT_EQ(first.status, 200u);
    EXPECT_EQ(first.body, "<p>index</p>");
    const std::string csp(first.response["Content-Security-Policy"]);
    EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
    EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos);

    const Answer script = get("/app.js?token=" + std::string(kToken));
    EXPECT_EQ(script.status, 200u);
    EXPECT_EQ(script.response[http::field::content_type], "text/javascript; charset=utf-8");
    EXPECT_TRUE(script.response[http::field::set_cookie].empty());

    EXPECT_EQ(get("/pad/Pad1").body, "<p>pad</p>");
    const Answer head = get("/app.js", {}, http::verb::head);
    EXPECT_EQ(head.status, 200u);
    // HEAD has no body but reports the length GET would send: "export const x = 1;" is 19
    // characters.
    EXPECT_EQ(head.response[http::field::content_length], "19");
    EXPECT_EQ(get("/missing.js").status, 404u);
    EXPECT_EQ(get("/app.js", {}, http::verb::post).status, 405u);
    // url() adds the missing leading slash and encodes the space as %20. The token sits in the
    // fragment, which a browser keeps to itself and does not send in the request.
    EXPECT_EQ(server_->url("pad/Pad 1"),
              "http://127.0.0.1:" + std::to_string(port_) + "/pad/Pad%201#token=" + kToken);
}

// Every answer, errors included, ends the connection when the request asks:
// a denied client must not keep one of the server's places.
TEST_F(WebServerTest, ConnectionCloseAndHttp10AreHonouredOnEveryAnswer) {
    const struct {
        const char* head;
        const char* why;
    } forms[] = {
        {"HTTP/1.1\r\nConnection: close", "HTTP/1.1 with Connection: close"},
        {"HTTP/1.0", "HTTP/1.0 without keep-alive"},
    };
    // The targets cover four kinds of answer: a route without a token, a file that isn't there, a
    // malformed percent escape and a file that is served. With two forms that makes 8 connections.
    const struct {
        const char* target;
        unsigned status;
    } answers[] = {{"/api/status", 403}, {"/missing.js", 404}, {"/%zz", 400}, {"/app.js", 200}};
    for (const auto& form : forms) {
        for (const auto& expected : answers) {
            SCOPED_TRACE(std::string(form.why) + ", " + expected.target);
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket socket(io);
            socket.connect({boost::asio::ip::make_address("127.0.0.1"), port_});
            const timeval timeout{2, 0};
            ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            const std::string request = std::string("GET ") + expected.target + " " + form.head +
                                        "\r\nHost: 127.0.0.1\r\n\r\n";
            boost::asio::write(socket, boost::asio::buffer(request));
            beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::read(socket, buffer, response);
            EXPECT_EQ(response.result_int(), expected.status);
            EXPECT_FALSE(response.keep_alive());
            beast::error_code error;
            // Asks for another response on the same connection. end_of_stream means it was closed
            // cleanly at a message boundary; stray bytes after the first answer would still be in
            // buffer and give a different result.
            http::read(socket, buffer, response, error);
            EXPECT_EQ(error, http::error::end_of_stream) << "the server kept the connection";
        }
    }
}

// Idle connections held far beyond every place (and re-opened when closed)
// lock no page out: its shell, its data and its socket come within 2 s.
TEST_F(WebServerTest, APageGetsThroughAFloodOfIdleConnections) {
    test::IdleFlood flood(port_, 300, std::chrono::seconds(10));
    std::this_thread::sleep_for(2500ms); // past the first wave's deadline
    const std::map<std::string, std::string> bearer{
        {"Authorization", std::string("Bearer ") + kToken}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(get("/pad/Pad1").status, 200u);
        EXPECT_EQ(get("/api/status", bearer).status, 200u);
        auto ws = openSocket("/ws?token=" + std::string(kToken), ownOrigin());
        EXPECT_EQ(readText(*ws), R"({"hello":""})");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
    // Shows that the flood ran into the server's deadline and came back. Without that the rounds
    // above would prove little.
    EXPECT_GT(flood.reopened(), 0) << "no idle connection was ever closed";
}

TEST_F(WebServerTest, NoPathLeavesTheRoot) {
    // The forms cover plain and encoded dots, encoded slashes, a backslash, the symbolic link, a
    // NUL, a bad escape and a doubled slash. "/sub/..%2f..%2fsecret.txt" decodes to
    // "/sub/../../secret.txt", the file beside the root; a check made before decoding would miss
    // it.
    for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/..%2f..%2fsecret.txt",
                               "/sub/out/secret.txt", "/sub/%2e%2e/%2e%2e/secret.txt",
                               "/..\\secret.txt", "/app.js%00.html", "/%zz", "//etc/passwd"}) {
        SCOPED_TRACE(target);
        const Answer answer = get(std::string(target) + "?token=" + kToken);
        EXPECT_NE(answer.status, 200u);
        EXPECT_EQ(answer.body.find("hunter2"), std::string::npos);
    }
}

TEST_F(WebServerTest, ResolveUnderRootRefusesEscapes) {
    const auto root = base_ / "root";
    // The result is canonical, with symbolic links resolved, so the expected path has to be as
    // well: the temporary directory may itself lie behind a link.
    EXPECT_EQ(resolveUnderRoot(root, "/"), std::filesystem::canonical(root) / "index.html");
    EXPECT_EQ(resolveUnderRoot(root, "/./app.js"), std::filesystem::canonical(root) / "app.js");
    // The first two lack the leading slash, the next three end outside the root, "/a%2" stops in
    // the middle of an escape and "/%00" decodes to a NUL. A refusal is an empty optional, not an
    // exception.
    for (const char* path :
         {"", "app.js", "/..", "/sub/../../secret.txt", "/sub/out/secret.txt", "/a%2", "/%00"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(resolveUnderRoot(root, path).has_value());
    }
}

TEST_F(WebServerTest, WebSocketOpensWithTheTokenOfferedAsSubprotocol) {
    namespace websocket = beast::websocket;
    boost::asio::io_context io;
    websocket::stream<boost::asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port_});
    // The decorator edits the upgrade request, so it must be set before handshake(). A browser's
    // WebSocket cannot set an Authorization header but can offer subprotocols, so this way of
    // sending the token is open to a page.
    ws.set_option(websocket::stream_base::decorator([this](websocket::request_type& req) {
        req.set(http::field::origin, ownOrigin());
        req.set(http::field::sec_websocket_protocol, std::string("screendeck, token.") + kToken);
    }));
    websocket::response_type answer;
    ws.handshake(answer, client().host(), "/ws?pad=Pad1");
    EXPECT_EQ(answer[http::field::sec_websocket_protocol], "screendeck");
    EXPECT_EQ(readText(ws), R"({"hello":"Pad1"})");
    ws.write(boost::asio::buffer(std::string(R"({"say":"hi"})")));
    EXPECT_EQ(readText(ws), R"({"echo":"hi"})");
}

TEST_F(WebServerTest, UpgradesWithoutTokenOrFromElsewhereAreRefused) {
    // The first two rows have the right origin and a missing or wrong token, the other four the
    // right token and a missing or wrong origin, so the two checks are tried apart from one
    // another.
    const struct {
        std::string target;
        std::string origin;
        const char* why;
    } refusals[] = {
        {"/ws", ownOrigin(), "no token"},
        {"/ws?token=wrong", ownOrigin(), "a wrong token"},
        {"/ws?token=" + std::string(kToken), "http://evil.example", "a foreign origin"},
        {"/ws?token=" + std::string(kToken), "http://127.0.0.1:1", "another port's origin"},
        {"/ws?token=" + std::string(kToken), "null", "an opaque origin"},
        {"/ws?token=" + std::string(kToken), "", "no origin"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.why);
        EXPECT_THROW(openSocket(refusal.target, refusal.origin), beast::system_error);
        // The same upgrade by hand, to see the answer: refused before any handshake.
        std::map<std::string, std::string> upgrade{
            {"Connection", "Upgrade"},
            {"Upgrade", "websocket"},
            {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
            {"Sec-WebSocket-Version", "13"}};
        // An empty origin means the header is left out altogether, not sent with an empty value.
        if (!refusal.origin.empty())
            upgrade["Origin"] = refusal.origin;
        const Answer answer = get(refusal.target, upgrade);
        EXPECT_EQ(answer.status, 403u);
        EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1);
    }
}

TEST_F(WebServerTest, BadMessageClosesThatSocketOnly) {
    const std::string target = "/ws?token=" + std::string(kToken);
    // Opened first and left idle while the others fail; it has to answer afterwards. The greeting
    // is read at once so that the later read gets the echo.
    auto keeper = openSocket(target, ownOrigin());
    readText(*keeper);
    // Three ways to fail: not JSON, JSON that onMessage rejects, and 2000 bytes against the limit
    // of 1024.
    for (const std::string& bad :
         {std::string("{not json"), std::string(R"({"other":1})"), std::string(2000, 'x')}) {
        SCOPED_TRACE(bad.substr(0, 20));
        auto ws = openSocket(target, ownOrigin());
        readText(*ws);
        ws->write(boost::asio::buffer(bad));
        beast::flat_buffer buffer;
        beast::error_code error;
        ws->read(buffer, error);
        EXPECT_TRUE(error) << "the socket stayed open";
    }
    keeper->write(boost::asio::buffer(std::string(R"({"say":"still here"})")));
    EXPECT_EQ(readText(*keeper), R"({"echo":"still here"})");
    // onClose runs on the server's thread and may come after the client has seen the close, so the
    // count is polled for up to 3 s. It ends at 3 and not 4 because keeper is still open.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (closedCount() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(closedCount(), 3);
}

TEST(AccessToken, ReadsThePlacesATokenTravels) {
    const std::string token = randomAccessToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, randomAccessToken());
    // %41 decodes to "A". The next two lines show that a name has to match in full, so "tokens"
    // isn't "token", and that a cut-off escape gives an empty value rather than half of one.
    EXPECT_EQ(queryParameter("/p?a=1&token=x%41y", "token"), "xAy");
    EXPECT_EQ(queryParameter("/p?tokens=1", "token"), "");
    EXPECT_EQ(queryParameter("/p?token=%4", "token"), "");
    // Spaces around the comma are dropped, and "token.t1" gives "t1". Below, "xscreendeck" and
    // "tokens.t" come close but match neither the name nor the "token." prefix.
    const SubprotocolOffer offer = parseSubprotocolOffer("screendeck , token.t1", "screendeck");
    EXPECT_TRUE(offer.offersName);
    EXPECT_EQ(offer.token, "t1");
    EXPECT_FALSE(parseSubprotocolOffer("xscreendeck,tokens.t", "screendeck").offersName);
    EXPECT_EQ(parseSubprotocolOffer("xscreendeck,tokens.t", "screendeck").token, "");
    EXPECT_EQ(bearerToken("bearer abc"), "abc");
    EXPECT_EQ(bearerToken("Bearer "), "");
}

} // namespace
} // namespace kx::web

namespace kx::web {
namespace {

TEST_F(WebServerTest, ConnectionsBeyondTheLimitAreClosed) {
    std::unique_ptr<WebServer> limited;
    WebServerOptions options;
    options.token = kToken;
    options.limits.maxConnections = 2;
    uint16_t port = 0;
    // The fixture's loop is already running, so this second server is built, given its socket
    // route and asked for its port on the loop itself.
    loop_.onLoop([&] {
        limited = std::make_unique<WebServer>(io_, options);
        limited->addWebSocket("/ws", {});
        port = limited->port();
    });
    test::WebTestClient client(port);
    const std::string target = "/ws?token=" + std::string(kToken);
    auto first = client.openSocket(target);
    auto second = client.openSocket(target);
    EXPECT_THROW(client.openSocket(target), beast::system_error);
    first.reset();
    // The slot comes free once the server has seen the first one go.
    bool reopened = false;
    // Up to 200 tries with 5 ms between them, about a second of waiting. A socket that opens is
    // dropped at once, as the return value isn't kept.
    for (int i = 0; i < 200 && !reopened; ++i) {
        try {
            client.openSocket(target);
            reopened = true;
        } catch (const beast::system_error&) {
            std::this_thread::sleep_for(5ms);
        }
    }
    EXPECT_TRUE(reopened);
    // Destroyed on the loop like server_, and before TearDown stops it. limited is a local, so
    // leaving it to the end of the scope would destroy it on the test's thread.
    loop_.onLoop([&] { limited.reset(); });
}

} // namespace
} // namespace kx::web
