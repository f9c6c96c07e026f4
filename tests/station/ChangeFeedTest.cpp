// The change feed: one call per burst and never from inside notify, watchers
// that drop themselves or others while it calls them, and subscriptions that
// outlive the feed.
#include "station/ChangeFeed.h"

#include <optional>

#include <gtest/gtest.h>

namespace kx::station {
namespace {

TEST(ChangeFeed, CallsEachWatcherOncePerBurstFromTheLoop) {
    boost::asio::io_context io;
    ChangeFeed feed(io);
    int first = 0, second = 0;
    const auto a = feed.subscribe([&] { ++first; });
    const auto b = feed.subscribe([&] { ++second; });

    for (int i = 0; i < 5; ++i)
        feed.notify();
    EXPECT_EQ(first, 0) << "called from inside notify";
    io.poll();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(feed.revision(), 1u);

    feed.notify();
    io.restart();
    io.poll();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(feed.revision(), 2u);

    io.restart();
    io.poll();
    EXPECT_EQ(first, 2) << "no change, no call";
}

TEST(ChangeFeed, WatchersMayComeAndGoWhileItCalls) {
    boost::asio::io_context io;
    ChangeFeed feed(io);
    int late = 0, renotified = 0;
    std::optional<Subscription> victim;
    std::optional<Subscription> self;
    // Subscriptions are called in the order made: the first drops the one
    // after it and itself, and tells of a change of its own.
    self = feed.subscribe([&] {
        victim.reset();
        self.reset();
        feed.notify();
    });
    victim = feed.subscribe([&] { ++late; });
    const auto counter = feed.subscribe([&] { ++renotified; });

    feed.notify();
    io.poll();
    EXPECT_EQ(late, 0) << "a watcher dropped during the burst was still called";
    EXPECT_EQ(renotified, 2) << "the change told from inside a watcher got its own burst";
}

TEST(ChangeFeed, ASubscriptionMayOutliveItsFeed) {
    boost::asio::io_context io;
    Subscription kept;
    int calls = 0;
    {
        ChangeFeed feed(io);
        kept = feed.subscribe([&] { ++calls; });
        feed.notify();
    }
    io.poll();
    EXPECT_EQ(calls, 0) << "a burst ran after its feed was gone";
    kept.reset();
}

} // namespace
} // namespace kx::station
