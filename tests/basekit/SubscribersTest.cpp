// The one subscription type: callbacks in the order added while their
// subscriptions live, lists changed from inside their own walk, and
// subscriptions and lists that end in either order.
#include "Basekit/Subscribers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kx {
namespace {

using Calls = Subscribers<std::function<void(std::string&)>>;

std::string walk(const Calls& calls) {
    std::string seen;
    calls.forEach([&seen](const auto& call) { call(seen); });
    return seen;
}

TEST(Subscribers, CalledInOrderWhileTheirSubscriptionsLive) {
    Calls calls;
    auto a = calls.add([](std::string& seen) { seen += 'a'; });
    auto b = calls.add([](std::string& seen) { seen += 'b'; });
    std::optional<Subscription> c = calls.add([](std::string& seen) { seen += 'c'; });
    EXPECT_EQ(walk(calls), "abc");

    b.reset();
    EXPECT_EQ(walk(calls), "ac");
    Subscription moved;
    {
        Subscription passed = std::move(a);
        moved = std::move(passed);
    } // passed ends moved from: it cancels nothing
    EXPECT_EQ(walk(calls), "ac");
    c = calls.add([](std::string& seen) { seen += 'd'; }); // the old c goes
    EXPECT_EQ(walk(calls), "ad");
}

TEST(Subscribers, ChangedFromInsideTheirOwnWalk) {
    Calls calls;
    std::optional<Subscription> self, victim, added;
    self = calls.add([&](std::string& seen) {
        seen += 's';
        self.reset();
        victim.reset();
        added = calls.add([](std::string& later) { later += 'n'; });
    });
    victim = calls.add([](std::string& seen) { seen += 'v'; });
    const auto last = calls.add([](std::string& seen) { seen += 'l'; });

    EXPECT_EQ(walk(calls), "sl") << "a dropped one was called, or an added one at once";
    EXPECT_EQ(walk(calls), "ln");
}

TEST(Subscribers, SubscriptionsAndListsEndInEitherOrder) {
    Subscription kept;
    {
        Calls calls;
        kept = calls.add([](std::string&) {});
    }
    kept.reset(); // the list is gone: nothing to drop

    auto calls = std::make_unique<Calls>();
    std::string seen;
    const auto first = calls->add([&](std::string& s) {
        s += '1';
        calls.reset(); // the list ends inside its own walk
    });
    const auto second = calls->add([](std::string& s) { s += '2'; });
    calls->forEach([&seen](const auto& call) { call(seen); });
    EXPECT_EQ(seen, "12");
}

} // namespace
} // namespace kx
