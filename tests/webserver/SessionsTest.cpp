// The parts of logins that need no socket: the session table (lifetime,
// logout, a user's sessions, its bound), the throttle on failed logins (per
// address and per name, bounded), the cookie and the login form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "webserver/LoginPage.h"
#include "webserver/LoginThrottle.h"
#include "webserver/SessionCookie.h"
#include "webserver/SessionTable.h"

namespace kx::web {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Clock = SessionTable::Clock;

TEST(SessionTableTest, SessionsEndAfterTwelveHoursOrByLogoutOrWithTheirUser) {
    SessionTable table;
    // Times are passed in rather than read from a clock, so twelve hours can go by without
    // waiting.
    const Clock::time_point start{};
    const std::string alice = table.open("alice", start);
    // Opened an hour later than the other two, so at start + 12h it is the one session still
    // alive.
    const std::string alice2 = table.open("alice", start + 1h);
    const std::string bob = table.open("bob", start);
    EXPECT_EQ(alice.size(), 64u);
    EXPECT_NE(alice, alice2);

    // The lifetime excludes its end: one second before twelve hours the session still answers, at
    // exactly twelve it does not.
    ASSERT_NE(table.userOf(alice, start + 12h - 1s), nullptr);
    EXPECT_EQ(*table.userOf(alice, start + 12h - 1s), "alice");
    EXPECT_EQ(table.userOf(alice, start + 12h), nullptr);
    EXPECT_EQ(table.userOf("", start), nullptr);
    // A valid token with one character added finds nothing, so a token has to match as a whole and
    // not by its beginning.
    EXPECT_EQ(table.userOf(alice + "0", start), nullptr);

    const auto expired = table.expire(start + 12h);
    ASSERT_EQ(expired.size(), 2u); // alice's first and bob's
    EXPECT_EQ(table.size(), 1u);

    std::string user;
    EXPECT_TRUE(table.close(alice2, &user));
    EXPECT_EQ(user, "alice");
    // Closing the same token again returns false, and the user argument can be left out.
    EXPECT_FALSE(table.close(alice2));

    table.open("carol", start);
    table.open("carol", start);
    const std::string dave = table.open("dave", start);
    // Both of carol's sessions end in one call and are counted, while dave's stays open.
    EXPECT_EQ(table.closeUser("carol"), 2u);
    EXPECT_NE(table.userOf(dave, start), nullptr);
    (void)bob;
}

TEST(SessionTableTest, PastItsBoundTheOldestSessionEnds) {
    SessionTable table(SessionTable::kLifetime, 3);
    const Clock::time_point start{};
    const std::string first = table.open("a", start);
    const std::string second = table.open("b", start + 1s);
    table.open("c", start + 2s);
    // The fourth session exceeds the bound of 3, so the one opened at start is dropped. The checks
    // run at 4 seconds, far within the lifetime, so its absence can only come from the bound.
    const std::string fourth = table.open("d", start + 3s);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.userOf(first, start + 4s), nullptr);
    EXPECT_NE(table.userOf(second, start + 4s), nullptr);
    EXPECT_NE(table.userOf(fourth, start + 4s), nullptr);
}

TEST(LoginThrottleTest, FailuresSlowTheAddressAndTheNameAlike) {
    LoginThrottle throttle;
    const Clock::time_point t{};
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
        throttle.failed("10.0.0.1", "alice", t);
    // The first kFreeFailures failures cost nothing. The next one brings a wait of 1 second and
    // the one after that 2 seconds.
    EXPECT_EQ(throttle.delay("10.0.0.1", "alice", t), 0s);
    throttle.failed("10.0.0.1", "alice", t);
    EXPECT_EQ(throttle.delay("10.0.0.1", "alice", t), 1s);
    throttle.failed("10.0.0.1", "alice", t);
    EXPECT_EQ(throttle.delay("10.0.0.1", "alice", t), 2s);
    // The same name from elsewhere, and anything from the same address, wait too.
    EXPECT_EQ(throttle.delay("10.0.0.2", "alice", t), 2s);
    EXPECT_EQ(throttle.delay("10.0.0.1", "bob", t), 2s);
    EXPECT_EQ(throttle.delay("10.0.0.2", "bob", t), 0s);
    // Twenty more failures show that the wait stops growing at kMaxDelay.
    for (int i = 0; i < 20; ++i)
        throttle.failed("10.0.0.1", "alice", t);
    EXPECT_EQ(throttle.delay("10.0.0.1", "alice", t), LoginThrottle::kMaxDelay);
    // A quiet spell forgets, as does a success.
    EXPECT_EQ(throttle.delay("10.0.0.1", "alice", t + LoginThrottle::kForgetAfter), 0s);
    // The check after this goes back to time t, where no quiet spell has passed since the
    // failures.
    throttle.succeeded("10.0.0.1", "alice");
    EXPECT_EQ(throttle.delay("10.0.0.1", "alice", t), 0s);
}

TEST(LoginThrottleTest, TablesStayBoundedForgettingTheStalest) {
    LoginThrottle throttle(8);
    const Clock::time_point t{};
    for (int i = 0; i < 1000; ++i)
        throttle.failed("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                        "name" + std::to_string(i), t + std::chrono::seconds(i));
    EXPECT_EQ(throttle.trackedAddresses(), 8u);
    EXPECT_EQ(throttle.trackedNames(), 8u);
}

TEST(SessionCookieTest, CookieIsHttpOnlySecureStrictForTheWholeSiteAndReadsBack) {
    // The port is part of the name because browsers do not separate cookies by port, so two
    // servers on one host would otherwise overwrite each other's.
    const std::string name = sessionCookieName(8443);
    EXPECT_EQ(name, "screendeck_session_8443");
    const std::string set = sessionCookie(name, "abc", 12h);
    // Max-Age is in seconds: 12 × 3600 = 43200.
    EXPECT_EQ(set, "screendeck_session_8443=abc; Path=/; HttpOnly; Secure; SameSite=Strict; "
                   "Max-Age=43200");
    // A Max-Age of 0 makes the browser drop the cookie at once.
    EXPECT_THAT(clearedSessionCookie(name), HasSubstr("Max-Age=0"));
    // The value is found between other cookies, with or without a space after the semicolon, and
    // the blank behind abc is trimmed.
    EXPECT_EQ(cookieValue("a=1; screendeck_session_8443=abc ;b=2", name), "abc");
    // Another program's cookie on the same machine is not this one.
    EXPECT_EQ(cookieValue("screendeck_session_8444=zzz", name), "");
    EXPECT_EQ(cookieValue("", name), "");
}

TEST(LoginPageTest, FormFieldsDecodeAndNextStaysOnThisServer) {
    const auto fields =
        parseFormBody("user=al+ice&password=p%26ss%3D1&next=%2Fpad%2FDesk1&bad=%zz");
    EXPECT_EQ(fields.at("user"), "al ice");
    // The body must be split at & and = before the escapes are decoded. Done the other way round,
    // the %26 in this password would cut it off after "p".
    EXPECT_EQ(fields.at("password"), "p&ss=1");
    // %zz is not a hex escape. Only that field is left out, and the rest of the form still counts.
    EXPECT_EQ(fields.count("bad"), 0u);
    // Browsers read "//host" as another host and treat a backslash like a slash, so a leading
    // slash alone is not enough. These, full addresses, the empty text and relative paths all fall
    // back to "/".
    for (const char* elsewhere : {"//evil.site.example/", "/\\evil", "https://x/", "", "pad"})
        EXPECT_EQ(safeNextPath(elsewhere), "/") << elsewhere;
    EXPECT_EQ(safeNextPath("/pad/Desk1"), "/pad/Desk1");

    // The quote and bracket would end the attribute and open a tag if written as they are, so the
    // page must carry them as entities. The second argument turns on the error message.
    const std::string page = loginPage("/pad/\"><script>", true);
    EXPECT_THAT(page, HasSubstr("<form data-login method=\"post\" action=\"/login\">"));
    EXPECT_THAT(page, HasSubstr("name=\"user\""));
    EXPECT_THAT(page, HasSubstr("name=\"password\" type=\"password\""));
    EXPECT_THAT(page, HasSubstr("data-login-error"));
    EXPECT_THAT(page, HasSubstr("/pad/&quot;&gt;&lt;script&gt;"));
    EXPECT_THAT(loginPage("/", false), ::testing::Not(HasSubstr("data-login-error")));
}

} // namespace
} // namespace kx::web
