// The metrics library: a scrape that Prometheus's linter accepts, scrape
// hooks and health checks that end with their registrations, the loop lag
// probe noticing a blocked loop, and the two routes on a real web server.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "../net/LoopTestSupport.h"
#include "metrics/LoopLagProbe.h"
#include "metrics/MetricsRoutes.h"
#include "metrics/ProgramMetrics.h"
#include "net/TcpListener.h"
#include "support/Scrape.h"
#include "support/WebTestClient.h"
#include "webserver/WebServer.h"

namespace kx::metrics {
namespace {

using namespace std::chrono_literals;
namespace http = boost::beast::http;

// Exercises the metrics classes on their own first, then over HTTP with the event loop on a
// separate thread. Scrape hooks and health checks are held by registrations: resetting one ends
// what it stands for, and the tests show this by changing state and asking again. Scraped text is
// matched against exact sample lines and also handed to promtool. In the route tests the loop
// thread owns the io_context once started, so later changes to the server or its health checks go
// through onLoop.
TEST(MetricsRegistryTest, ScrapeRunsHooksFirstAndPassesPromtool) {
    MetricsRegistry registry;
    auto& lines = registry.counter("sd_test_lines_total", "Lines seen").Add({{"kind", "pin"}});
    auto& queued = registry.gauge("sd_test_queued_bytes", "Bytes queued").Add({});
    registry.histogram("sd_test_wait_seconds", "Waits")
        .Add({}, LoopLagProbe::buckets())
        .Observe(0.002);
    lines.Increment(3);
    double held = 42;
    // The lambda reads held by reference at scrape time, so the gauge gets 42 only if the hook
    // runs before the text is composed.
    auto hook = registry.onScrape([&] { queued.Set(held); });

    std::string text = registry.scrape();
    EXPECT_NE(text.find("sd_test_lines_total{kind=\"pin\"} 3"), std::string::npos) << text;
    EXPECT_NE(text.find("sd_test_queued_bytes 42"), std::string::npos) << text;
    // Histogram buckets are cumulative: the one observation, 0.002, is at or below 0.005 and so
    // counts as 1 there.
    EXPECT_NE(text.find("sd_test_wait_seconds_bucket{le=\"0.005\"} 1"), std::string::npos) << text;
    const test::PromtoolResult lint = test::promtoolCheck(text);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "");

    // The gauge keeps its last value. Changing held to 7 makes a hook that still ran visible, as
    // the text would then show 7 instead of 42.
    held = 7;
    hook.reset();
    text = registry.scrape();
    EXPECT_NE(text.find("sd_test_queued_bytes 42"), std::string::npos)
        << "a hook whose registration is gone still ran";
}

TEST(MetricsRegistryTest, PromtoolReportsWhatBreaksConventions) {
    // The oracle itself: a counter without _total is a finding.
    MetricsRegistry registry;
    registry.counter("sd_test_lines", "Lines seen").Add({}).Increment();
    const test::PromtoolResult lint = test::promtoolCheck(registry.scrape());
    EXPECT_NE(lint.status, 0);
    EXPECT_NE(lint.output.find("_total"), std::string::npos) << lint.output;
}

TEST(HealthChecksTest, FirstFailureWinsWhileItsCheckIsRegistered) {
    HealthChecks health;
    // A check reports health by returning an empty string; other text is the problem itself.
    auto fine = health.add([] { return std::string(); });
    EXPECT_EQ(health.problem(), "");
    auto broken = health.add([] { return std::string("disk gone"); });
    auto later = health.add([] { return std::string("later"); });
    // Two checks fail at this point; the one registered earlier is reported. Once it is reset, the
    // later one comes through.
    EXPECT_EQ(health.problem(), "disk gone");
    broken.reset();
    EXPECT_EQ(health.problem(), "later");
    later.reset();
    EXPECT_EQ(health.problem(), "");

    boost::asio::io_context io;
    auto listener = std::make_unique<net::TcpListener>(
        io, net::HostPort{"127.0.0.1", 0},
        [](boost::asio::ip::tcp::socket, net::ConnectionSlot) {});
    // Locals are destroyed in reverse order, so this registration ends before the listener it was
    // made for.
    auto listening = health.addListener("pin listener", *listener);
    EXPECT_EQ(health.problem(), "");
}

TEST(LoopLagProbeTest, SamplesTheLoopAndTellsWhenItFallsBehind) {
    boost::asio::io_context io;
    MetricsRegistry registry;
    auto& lag = registry.histogram("sd_test_lag_seconds", "Lag").Add({}, LoopLagProbe::buckets());
    LoopLagProbe probe(io, lag, 10ms);
    test::runFor(io, 100ms);
    EXPECT_GE(lag.Collect().histogram.sample_count, 3u);
    EXPECT_EQ(probe.problem(50ms), "");

    // Work that blocks the loop holds up the probe's next sample behind it.
    test::runUntil(io, [&] {
        // Blocking for 120ms goes well past the 50ms tolerance asked about. The short run
        // afterwards gives the probe a chance to notice, and the whole step repeats until it does.
        boost::asio::post(io, [] { std::this_thread::sleep_for(120ms); });
        test::runFor(io, 20ms);
        return !probe.problem(50ms).empty();
    });
    EXPECT_NE(probe.problem(50ms).find("event loop behind"), std::string::npos);
}

// A web server with the routes on a loop thread of its own, as in a program.
class MetricsRoutesTest : public ::testing::Test {
protected:
    static constexpr const char* kToken = "feedfacefeedfacefeedfacefeedface";

    void SetUp() override {
        metrics_ = std::make_unique<ProgramMetrics>(io_, "sd_test");
        web::WebServerOptions options;
        options.token = kToken;
        server_ = std::make_unique<web::WebServer>(io_, options);
        addMetricsRoutes(*server_, *metrics_);
        client_ = std::make_unique<test::WebTestClient>(server_->port());
        // Started last, so the routes are in place before another thread begins running the loop.
        loop_.start();
    }

    void TearDown() override {
        // Torn down on the loop thread, where handlers run, so none is halfway through. The server
        // goes before the metrics its routes refer to, and the check's registration before the
        // health checks it belongs to.
        loop_.onLoop([this] {
            server_.reset();
            check_.reset();
            metrics_.reset();
        });
        loop_.stop();
    }

    // An empty auth sends no Authorization header at all, which keeps a missing token distinct
    // from a wrong one.
    auto get(const std::string& target, const std::string& auth) {
        std::map<std::string, std::string> headers;
        if (!auth.empty())
            headers["Authorization"] = auth;
        return client_->request(target, headers);
    }

    // Declared first and so destroyed last, after the members that were built on it.
    boost::asio::io_context io_;
    test::LoopThread loop_{io_};
    std::unique_ptr<ProgramMetrics> metrics_;
    std::unique_ptr<web::WebServer> server_;
    Subscription check_;
    std::unique_ptr<test::WebTestClient> client_;
};

TEST_F(MetricsRoutesTest, ServeTheScrapeAndTheHealthToBearersOfTheToken) {
    const std::string bearer = std::string("Bearer ") + kToken;
    const auto scrape = get("/metrics", bearer);
    EXPECT_EQ(scrape.result_int(), 200u);
    EXPECT_EQ(scrape[http::field::content_type], kMetricsContentType);
    EXPECT_NE(scrape.body().find("# TYPE sd_test_loop_lag_seconds histogram"), std::string::npos);
    EXPECT_EQ(test::promtoolCheck(scrape.body()).output, "");

    const auto healthy = get("/healthz", bearer);
    EXPECT_EQ(healthy.result_int(), 200u);
    EXPECT_EQ(healthy.body(), "ok\n");

    // Registered on the loop thread, because the running server may consult the health checks
    // there. Storing the registration in check_ keeps the check failing until TearDown.
    loop_.onLoop(
        [this] { check_ = metrics_->health().add([] { return std::string("disk gone"); }); });
    const auto sick = get("/healthz", bearer);
    EXPECT_EQ(sick.result_int(), 503u);
    EXPECT_EQ(sick.body(), "disk gone\n");

    // The failing check is still registered here, so a 403 from /healthz also shows that the token
    // is judged before health is told.
    for (const char* target : {"/metrics", "/healthz"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(target, "").result_int(), 403u);
        EXPECT_EQ(get(target, "Bearer wrong").result_int(), 403u);
    }
}

} // namespace
} // namespace kx::metrics
