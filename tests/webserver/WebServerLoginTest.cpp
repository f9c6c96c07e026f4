// Logins over HTTP on loopback against a users file: the form, a failure
// that reads the same for a wrong name and a wrong password, the session
// cookie opening routes, sockets and pages, logout and a removed account
// ending it (its socket too), and a trail and a log that hold no password,
// token or session.
#include "webserver/WebServer.h"

#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/LoopTestSupport.h"
#include "accounts/PasswordHash.h"
#include "accounts/UsersFile.h"
#include "audit/AuditLog.h"
#include "support/WebTestClient.h"

namespace kx::web {
namespace {

namespace http = boost::beast::http;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kLoginToken = "0123456789abcdef0123456789abcdef";
// Over HTTP this travels form-encoded as "correct+horse+1", so a search for leaks has to look for
// both spellings.
constexpr const char* kAlicePassword = "correct horse 1";
constexpr const char* kWrongPassword = "wrong horse 2";

// The users file is written before the server is built from its path. The test and the server
// share no account object: users_ belongs to the test, and a change to it reaches the server
// through the file alone.
class WebServerLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs out of one another's files;
        // remove_all then clears what an earlier run with the same id may have left.
        base_ = std::filesystem::temp_directory_path() /
                ("sdweb-login-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_ / "root");
        std::ofstream(base_ / "root" / "index.html") << "<p>index</p>";
        std::ofstream(base_ / "root" / "app.js") << "// script";
        users_.put({"alice",
                    accounts::Role::Operator,
                    {"Desk1"},
                    {},
                    accounts::hashPassword(kAlicePassword)});
        users_.put(
            {"bob", accounts::Role::Viewer, {}, {"Lobby"}, accounts::hashPassword("bob's own")});
        users_.save(usersFile());
        audit_ = std::make_unique<audit::AuditLog>(audit::AuditLogOptions{.path = auditFile()});

        WebServerOptions options;
        options.token = kLoginToken;
        options.root = base_ / "root";
        options.usersFile = usersFile();
        // A plain pointer: the fixture keeps ownership, so the log has to outlive the server.
        options.audit = audit_.get();
        options.program = "test";
        server_ = std::make_unique<WebServer>(io_, options);
        server_->addRoute("/api/who", [](const WebRequest& request) {
            return WebReply{200, "text/plain", request.user()};
        });
        WebSocketRoute who;
        who.onMessage = [](WebSocketSession& session, const nlohmann::json&) {
            session.send(nlohmann::json{{"user", session.request().user()}});
        };
        server_->addWebSocket("/ws", who);
        loop_.start();
    }
    void TearDown() override {
        // The server goes first, destroyed on the loop while that still runs. Then the loop can
        // stop, and by the time the audit log goes no server is left that points to it.
        loop_.onLoop([this] { server_.reset(); });
        loop_.stop();
        audit_.reset();
        std::filesystem::remove_all(base_);
    }

    std::string usersFile() const { return (base_ / "users.toml").string(); }
    std::string auditFile() const { return (base_ / "audit.jsonl").string(); }

    // The arguments go into the body as they are, so a caller form-encodes them where it matters:
    // "bob's own" is passed as "bob%27s+own". An empty origin stands for the server's own. The
    // call makes its own client, so a login shares none with an earlier one.
    http::response<http::string_body> login(const std::string& user, const std::string& password,
                                            const std::string& next = "/index.html",
                                            const std::string& origin = {}) {
        test::WebTestClient web = client();
        return web.request("/login",
                           {{"Content-Type", "application/x-www-form-urlencoded"},
                            {"Origin", origin.empty() ? web.ownOrigin() : origin}},
                           http::verb::post,
                           "user=" + user + "&password=" + password + "&next=" + next);
    }
    // "name=value" of the reply's Set-Cookie, for a Cookie header.
    static std::string cookieOf(const http::response<http::string_body>& reply) {
        // "id=abc; Path=/" gives "id=abc". Without a semicolon find() returns npos and the whole
        // value is kept; without the header the result is empty.
        const std::string set(reply[http::field::set_cookie]);
        return set.substr(0, set.find(';'));
    }
    test::WebTestClient client() const { return test::WebTestClient(server_->port()); }

    std::string auditText() {
        audit_.reset(); // written out
        std::ifstream in(auditFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path base_;
    accounts::UsersFile users_;
    std::unique_ptr<audit::AuditLog> audit_;
    boost::asio::io_context io_;
    test::LoopThread loop_{io_};
    std::unique_ptr<WebServer> server_;
};

TEST_F(WebServerLoginTest, LoginOpensASessionForPagesRoutesAndSocketsUntilLogout) {
    test::LogCapture log;
    test::WebTestClient web = client();
    // A page without a session goes to the form; scripts are anyone's.
    const auto page = web.request("/index.html");
    EXPECT_EQ(page.result_int(), 303);
    EXPECT_EQ(page[http::field::location], "/login?next=/index.html");
    EXPECT_EQ(web.request("/app.js").result_int(), 200);
    EXPECT_EQ(web.request("/api/who").result_int(), 401);
    const auto form = web.request("/login?next=/index.html");
    EXPECT_EQ(form.result_int(), 200);
    EXPECT_THAT(form.body(), HasSubstr("form data-login"));
    // With accounts in use the address to open carries no token; a server without a users file
    // appends it as "#token=".
    EXPECT_THAT(server_->url("/index.html"), Not(HasSubstr("token")));

    // A wrong password and an unknown name read alike.
    const auto wrong = login("alice", kWrongPassword);
    const auto unknown = login("mallory", kWrongPassword);
    EXPECT_EQ(wrong.result_int(), 401);
    EXPECT_EQ(unknown.result_int(), 401);
    EXPECT_EQ(wrong.body(), unknown.body());
    EXPECT_THAT(wrong.body(), HasSubstr("data-login-error"));
    EXPECT_TRUE(wrong[http::field::set_cookie].empty());

    // Nor does a form of another site log anyone in.
    EXPECT_EQ(login("alice", "correct+horse+1", "/", "https://elsewhere.site.example").result_int(),
              403);
    // Both forms carry the right password, so the refusal cannot come from the credentials. Here
    // the foreign site shows in the browser's Sec-Fetch-Site header instead of in Origin.
    EXPECT_EQ(web.request("/login", {{"Sec-Fetch-Site", "cross-site"}}, http::verb::post,
                          "user=alice&password=correct+horse+1")
                  .result_int(),
              403);

    const auto ok = login("alice", "correct+horse+1");
    ASSERT_EQ(ok.result_int(), 303);
    EXPECT_EQ(ok[http::field::location], "/index.html");
    // 43200 seconds are 12 hours. HttpOnly keeps the cookie from page scripts, Secure from plain
    // HTTP, and SameSite=Strict from requests that other sites start.
    EXPECT_THAT(std::string(ok[http::field::set_cookie]),
                HasSubstr("; Path=/; HttpOnly; Secure; SameSite=Strict; Max-Age=43200"));
    const std::string cookie = cookieOf(ok);
    // The part after "=", without the cookie's name, so the leak search below finds the bare id in
    // whatever context it was written.
    const std::string sessionId = cookie.substr(cookie.find('=') + 1);

    EXPECT_EQ(web.request("/index.html", {{"Cookie", cookie}}).result_int(), 200);
    EXPECT_EQ(web.request("/api/who", {{"Cookie", cookie}}).body(), "alice");
    EXPECT_EQ(web.request("/session", {{"Cookie", cookie}}).body(),
              R"({"role":"operator","user":"alice"})");
    // The token still serves tools.
    EXPECT_EQ(
        web.request("/api/who", {{"Authorization", std::string("Bearer ") + kLoginToken}}).body(),
        "token");

    auto ws = web.openSocket("/ws", web.ownOrigin(), cookie);
    test::WebTestClient::send(*ws, {{"say", "hi"}});
    // The reply also proves that the socket was open and working before the logout, which gives
    // the failed read below its meaning.
    EXPECT_EQ(test::WebTestClient::readJson(*ws)["user"], "alice");

    const auto out =
        web.request("/logout", {{"Cookie", cookie}, {"Origin", web.ownOrigin()}}, http::verb::post);
    EXPECT_EQ(out.result_int(), 303);
    EXPECT_THAT(std::string(out[http::field::set_cookie]), HasSubstr("Max-Age=0"));
    // The old cookie is sent again on purpose: Max-Age=0 makes a browser forget it, while the 401
    // shows that the server has dropped the session itself.
    EXPECT_EQ(web.request("/api/who", {{"Cookie", cookie}}).result_int(), 401);
    // Its socket was closed with it.
    EXPECT_THROW(test::WebTestClient::readText(*ws), boost::system::system_error);

    const std::string trail = auditText();
    EXPECT_THAT(
        trail,
        HasSubstr(
            R"("user":"alice","address":"127.0.0.1","program":"test","action":"login failed")"));
    EXPECT_THAT(trail, HasSubstr(R"("user":"mallory")"));
    EXPECT_THAT(trail, HasSubstr(R"("action":"login")"));
    EXPECT_THAT(trail, HasSubstr(R"("action":"logout")"));
    // "correct+horse" is the start of the password as it was posted. It would turn up if a raw
    // request body were recorded, which a search for the decoded spelling alone would miss.
    for (const std::string& secret :
         {std::string(kAlicePassword), std::string("correct+horse"), std::string(kWrongPassword),
          std::string(kLoginToken), sessionId}) {
        EXPECT_THAT(trail, Not(HasSubstr(secret)));
        EXPECT_FALSE(log.contains(secret)) << secret;
    }
}

TEST_F(WebServerLoginTest, RemovingAnAccountEndsItsSessionsAndSockets) {
    const auto ok = login("bob", "bob%27s+own");
    ASSERT_EQ(ok.result_int(), 303);
    const std::string cookie = cookieOf(ok);
    test::WebTestClient web = client();
    auto ws = web.openSocket("/ws", web.ownOrigin(), cookie);
    test::WebTestClient::send(*ws, {{"say", "hi"}});
    EXPECT_EQ(test::WebTestClient::readJson(*ws)["user"], "bob");

    users_.remove("bob");
    users_.save(usersFile());
    // The server looks at the file every second; the socket closes once it has.
    EXPECT_THROW(test::WebTestClient::readText(*ws), boost::system::system_error);
    // The read above ended once the server had acted on the new file, so this request needs no
    // wait of its own.
    EXPECT_EQ(web.request("/api/who", {{"Cookie", cookie}}).result_int(), 401);
    // The password is still right; with the account gone the status is the 401 that an unknown
    // name gets.
    EXPECT_EQ(login("bob", "bob%27s+own").result_int(), 401);
    EXPECT_THAT(auditText(), HasSubstr(R"("action":"session ended","detail":"account removed")"));
}

} // namespace
} // namespace kx::web
