// The web server with TLS, over loopback with a pair as `tls-init` writes it:
// pages, routes and WebSockets over TLS (the client trusting only that
// certificate), nothing served to plain HTTP, files that do not load named,
// and the rule that only TLS listens beyond loopback.
#include "webserver/WebServer.h"

#include <fstream>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TlsTestClient.h"
#include "support/WebTestClient.h"
#include "tls/SelfSignedCertificate.h"

namespace kx::web {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kTlsToken = "0123456789abcdef0123456789abcdef";

class WebServerTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = std::filesystem::temp_directory_path() /
                ("sdweb-tls-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_ / "root");
        std::ofstream(base_ / "root" / "index.html") << "<p>index</p>";
        // Written beside the root, not under it, so the key is not among the files the server
        // hands out. The name is the address the clients connect to.
        pair_ = tls::writeSelfSignedCertificate("127.0.0.1", base_.string(), 2);
    }
    void TearDown() override {
        // FilesThatDoNotLoadAreNamed starts neither server_ nor the loop. Then there is nothing to
        // reset, and a function handed to the loop would find nothing to run it.
        if (server_)
            loop_.onLoop([this] { server_.reset(); });
        loop_.stop();
        std::filesystem::remove_all(base_);
    }

    WebServerOptions options() const {
        WebServerOptions options;
        options.token = kTlsToken;
        options.root = base_ / "root";
        options.tls = tls::ServerFiles{pair_.certificate, pair_.key};
        return options;
    }

    // Kept out of SetUp so that a test can build a server of its own from options(). Routes are
    // added before the loop starts, while no handler can run. client() needs server_, so a test
    // calls this first.
    void startServer() {
        server_ = std::make_unique<WebServer>(io_, options());
        server_->addRoute("/api/status", [](const WebRequest&) {
            return WebReply{200, "application/json", R"({"ok":true})"};
        });
        WebSocketRoute echo;
        echo.onMessage = [](WebSocketSession& session, const nlohmann::json& message) {
            session.send(nlohmann::json{{"echo", message["say"]}});
        };
        server_->addWebSocket("/ws", echo);
        loop_.start();
    }

    test::TlsTestClient client() const { return {server_->port(), pair_.certificate}; }

    std::filesystem::path base_;
    tls::CertificatePaths pair_;
    boost::asio::io_context io_;
    test::LoopThread loop_{io_};
    std::unique_ptr<WebServer> server_;
};

TEST_F(WebServerTlsTest, PagesRoutesAndSocketsGoOverTls) {
    startServer();
    EXPECT_THAT(server_->url("/pad/Pad1"), StartsWith("https://127.0.0.1:"));
    test::TlsTestClient tlsClient = client();

    const auto page = tlsClient.request("/index.html");
    EXPECT_EQ(page.result_int(), 200);
    EXPECT_EQ(page.body(), "<p>index</p>");
    EXPECT_EQ(tlsClient.request("/api/status").result_int(), 403);
    const auto route =
        tlsClient.request("/api/status", {{"Authorization", std::string("Bearer ") + kTlsToken}});
    EXPECT_EQ(route.result_int(), 200);
    EXPECT_EQ(route.body(), R"({"ok":true})");

    const std::string offer = std::string("screendeck, token.") + kTlsToken;
    auto ws = tlsClient.openSocket("/ws", tlsClient.ownOrigin(), offer);
    // This fixture sets no onOpen, so there is no greeting and the first read is the echo.
    ws->write(boost::asio::buffer(std::string(R"({"say":"hi"})")));
    boost::beast::flat_buffer buffer;
    ws->read(buffer);
    EXPECT_EQ(boost::beast::buffers_to_string(buffer.data()), R"({"echo":"hi"})");
    ws->close(boost::beast::websocket::close_code::normal);
    // The page's own origin is https: now; the plain one is another site.
    EXPECT_THROW(tlsClient.openSocket("/ws", "http://" + tlsClient.host(), offer),
                 boost::system::system_error);
}

TEST_F(WebServerTlsTest, PlainHttpGetsNothing) {
    startServer();
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    boost::asio::write(socket, boost::asio::buffer(std::string(
                                   "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    std::string answer;
    boost::system::error_code error;
    // Reads until the connection ends, so an error is the expected outcome, be it end of file or a
    // reset. If the server kept the connection open, the read would not return.
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
    EXPECT_TRUE(error) << "the connection must end";
    // Looks for HTTP text rather than for an empty answer: a TLS server may send an alert before
    // it closes.
    EXPECT_THAT(answer, ::testing::Not(HasSubstr("HTTP/1.1")));
    EXPECT_THAT(answer, ::testing::Not(HasSubstr("index")));
    // And a TLS client still gets through after it.
    EXPECT_EQ(client().request("/index.html").result_int(), 200);
}

TEST_F(WebServerTlsTest, FilesThatDoNotLoadAreNamed) {
    // A second valid pair in another directory, leaving pair_ untouched. Its key is well formed
    // but belongs to the other certificate, which gives the case where both files load and still
    // do not fit.
    const tls::CertificatePaths other =
        tls::writeSelfSignedCertificate("localhost", (base_ / "root").string(), 2);
    std::ofstream(base_ / "garbage.pem") << "not a certificate\n";
    struct Case {
        std::string certificate, key;
        const char* says;
    };
    const Case cases[] = {
        {pair_.certificate, (base_ / "missing.key").string(), "TLS key: "},
        {pair_.certificate, other.key, "is not the key of"},
        {(base_ / "garbage.pem").string(), pair_.key, "TLS certificate: "},
        {(base_ / "missing.crt").string(), pair_.key, "TLS certificate: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        WebServerOptions bad = options();
        bad.tls = tls::ServerFiles{c.certificate, c.key};
        try {
            // The files are loaded in the constructor, so a bad one throws here, with the loop not
            // even started. ADD_FAILURE does not throw, so the remaining cases are still tried.
            WebServer server(io_, bad);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.says));
        }
    }
}

TEST(WebListenerRule, OnlyTlsWithAccountsListensBeyondLoopback) {
    struct Case {
        net::HostPort listen;
        bool tls;
        bool users;
        const char* refusal; // null: allowed
    };
    const Case cases[] = {
        {{"127.0.0.1", 0}, false, false, nullptr},
        {{"::1", 0}, false, false, nullptr},
        {{"localhost", 0}, false, false, nullptr},
        {{"0.0.0.0", 8080}, false, false, "without TLS: give --tls-files, and --users"},
        {{"::", 0}, false, true, "without TLS: give --tls-files, or listen"},
        {{"192.0.2.7", 0}, true, false, "without operator accounts: give --users, or listen"},
        {{"0.0.0.0", 8080}, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen.host);
        if (c.refusal == nullptr) {
            // The option names are passed in as text and come back in the message, so the advice
            // matches the calling program's own flags.
            EXPECT_NO_THROW(
                requireTlsBeyondLoopback(c.listen, c.tls, "--tls-files", c.users, "--users"));
            continue;
        }
        try {
            requireTlsBeyondLoopback(c.listen, c.tls, "--tls-files", c.users, "--users");
            ADD_FAILURE() << "allowed";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.refusal));
        }
    }
    // The server applies it before it binds.
    boost::asio::io_context io;
    // Neither TLS nor a users file is set, the combination refused in the fourth row above. Port 0
    // would let the system choose a free one, so a taken port cannot be behind the failure.
    WebServerOptions wide;
    wide.listen = {"0.0.0.0", 0};
    EXPECT_THROW(WebServer(io, wide), std::runtime_error);
}

} // namespace
} // namespace kx::web
