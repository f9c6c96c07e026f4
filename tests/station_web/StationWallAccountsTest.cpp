// The wall page of a station given a users file: who may see it (an account
// whose walls name the station, an admin, the token of a kiosk screen), what
// the others get on the page, the snapshot, the feed and /metrics, and the
// refusals in the station's trail.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "accounts/PasswordHash.h"
#include "accounts/UsersFile.h"
#include "audit/AuditLog.h"
#include "station/Station.h"
#include "station/web/StationWall.h"
#include "support/WebTestClient.h"
#include "webserver/WebRoot.h"

namespace kx::station {
namespace {

namespace http = boost::beast::http;
using test::WebTestClient;
using ::testing::HasSubstr;

constexpr const char* kWallToken = "wall-token-0123456789abcdef";

// Builds a station named Lobby with three accounts, a token and an audit file, all served from a
// loop thread while the tests make requests from their own thread.
class StationWallAccountsTest : public ::testing::Test {
protected:
    StationWallAccountsTest() {
        // The process id keeps test runs side by side out of each other's directory; leftovers
        // under the same id are removed first.
        base_ = std::filesystem::temp_directory_path() /
                ("sdwall-accounts-" + std::to_string(::getpid()));
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_);
        accounts::UsersFile users;
        const std::string hash = accounts::hashPassword("pw");
        users.put({"lobby", accounts::Role::Viewer, {}, {"Lobby"}, hash});
        // The star is in a different list from the walls, so it gives this account no right on
        // Lobby: its walls name only Yard.
        users.put({"yard", accounts::Role::Operator, {"*"}, {"Yard"}, hash});
        users.put({"root", accounts::Role::Admin, {}, {}, hash});
        users.save((base_ / "users.toml").string());
        audit_ = std::make_unique<audit::AuditLog>(
            audit::AuditLogOptions{.path = (base_ / "audit.jsonl").string()});

        station_ = std::make_unique<Station>(io_, StationOptions());
        WallOptions options;
        // This name is what the accounts' wall lists are compared with, so lobby gets in and yard
        // does not.
        options.stationName = "Lobby";
        options.server.token = kWallToken;
        options.server.root = web::locateWebRoot();
        options.server.usersFile = (base_ / "users.toml").string();
        // The wall gets a bare pointer, so the log has to outlive it; the teardown follows that
        // order.
        options.server.audit = audit_.get();
        options.server.program = "vidframe-station";
        wall_ = std::make_unique<StationWall>(io_, *station_, std::move(options));
        web_ = std::make_unique<WebTestClient>(wall_->port());
        // Started last, so that the loop serves nothing while the members are still being set up.
        loop_.start();
    }
    ~StationWallAccountsTest() override {
        // The wall goes before the station it refers to, and both go on the loop thread, where
        // their handlers run. Only then can the loop stop, the log close and the directory be
        // deleted.
        loop_.onLoop([this] {
            wall_.reset();
            station_.reset();
        });
        loop_.stop();
        audit_.reset();
        std::filesystem::remove_all(base_);
    }

    // The Cookie header of a session of user.
    std::string logIn(const std::string& user) {
        const auto reply = web_->request(
            "/login",
            {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", web_->ownOrigin()}},
            http::verb::post, "user=" + user + "&password=pw&next=/wall/");
        EXPECT_EQ(reply.result_int(), 303) << user;
        // Only the name and value before the first semicolon go back to the server; the attributes
        // after it are meant for the browser.
        const std::string set(reply[http::field::set_cookie]);
        return set.substr(0, set.find(';'));
    }

    std::filesystem::path base_;
    std::unique_ptr<audit::AuditLog> audit_;
    boost::asio::io_context io_;
    // Members are built in the order they are declared, so this must stay below io_, which it is
    // built from.
    test::LoopThread loop_{io_};
    std::unique_ptr<Station> station_;
    std::unique_ptr<StationWall> wall_;
    std::unique_ptr<WebTestClient> web_;
};

TEST_F(StationWallAccountsTest, OnlyThoseWhoMaySeeTheWallSeeIt) {
    // The last two have no session; their empty entries are never used, as the lambda below
    // answers for them before it looks up a cookie.
    const std::map<std::string, std::string> as = {
        {"lobby", logIn("lobby")},
        {"yard", logIn("yard")},
        {"root", logIn("root")},
        {"token", ""},
        {"nobody", ""},
    };
    const auto headers = [&](const std::string& who) -> std::map<std::string, std::string> {
        if (who == "token")
            return {{"Authorization", std::string("Bearer ") + kWallToken}};
        if (who == "nobody")
            return {};
        return {{"Cookie", as.at(who)}};
    };
    struct Case {
        const char* who;
        const char* target;
        unsigned status;
    };
    // Without a login the page redirects with 303 while the state answers 401; a login without the
    // right gets 403 for both. The kiosk page and the script load for anyone, but the state stays
    // closed until a token is sent. Seeing the wall does not open the metrics: lobby gets 200 and
    // 403.
    const Case cases[] = {
        {"lobby", "/wall/", 200},         {"lobby", "/wall/state", 200},
        {"lobby", "/metrics", 403},       {"yard", "/wall/", 403},
        {"yard", "/wall/state", 403},     {"root", "/wall/state", 200},
        {"root", "/metrics", 200},        {"token", "/wall/state", 200},
        {"token", "/metrics", 200},       {"nobody", "/wall/", 303},
        {"nobody", "/wall/?kiosk", 200},  {"nobody", "/wall/state", 401},
        {"nobody", "/wall/wall.js", 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web_->request(c.target, headers(c.who)).result_int(), c.status)
            << c.who << " " << c.target;

    // The feed of one who may not see the wall closes at once, unread.
    auto refused = web_->openSocket("/wall/feed", web_->ownOrigin(), as.at("yard"));
    // The socket opened without an error above, so the refusal shows only as a failed read in
    // place of a first message.
    EXPECT_THROW(WebTestClient::readText(*refused), boost::system::system_error);
    auto seen = web_->openSocket("/wall/feed", web_->ownOrigin(), as.at("lobby"));
    EXPECT_EQ(nlohmann::json::parse(WebTestClient::readText(*seen))["type"], "snapshot");

    // The trail is read only after the wall, which writes to the log, and then the log itself are
    // gone. The destructor resets both again, which does nothing on empty pointers.
    loop_.onLoop([this] { wall_.reset(); });
    audit_.reset();
    std::ifstream in(base_ / "audit.jsonl");
    std::stringstream trail;
    trail << in.rdbuf();
    // The text matched covers neighbouring fields, so their order counts as well as their values.
    EXPECT_THAT(
        trail.str(),
        HasSubstr(
            R"("user":"yard","address":"127.0.0.1","program":"vidframe-station","wall":"Lobby","action":"state refused","detail":"no right on this wall")"));
    EXPECT_THAT(trail.str(), HasSubstr(R"("wall":"Lobby","action":"feed refused")"));
    // Unlike the refusals above, this entry has no wall field between program and action.
    EXPECT_THAT(
        trail.str(),
        HasSubstr(
            R"("user":"lobby","address":"127.0.0.1","program":"vidframe-station","action":"metrics refused")"));
}

} // namespace
} // namespace kx::station
