// Tells the parts that follow a station (its wall page) that it changed, once
// per burst: any number of changes made in one turn of the loop lead to one
// call of each watcher, from the loop, after them.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/asio/io_context.hpp>

#include "Basekit/Subscribers.h"
#include "net/OwnerGuard.h"

namespace kx::station {

// Belongs to the loop's thread; the io_context outlives it.
class ChangeFeed {
public:
    using Watcher = std::function<void()>;

    explicit ChangeFeed(boost::asio::io_context& io);
    ChangeFeed(const ChangeFeed&) = delete;
    ChangeFeed& operator=(const ChangeFeed&) = delete;

    // The watcher stays while the result lives; it may outlive the feed and
    // may be dropped from inside any watcher's call.
    [[nodiscard]] Subscription subscribe(Watcher watcher) {
        return watchers_.add(std::move(watcher));
    }
    // Something changed: every watcher is called once, from the loop, unless
    // a call is already owed. Never calls a watcher from inside.
    void notify() {
        // Called on every change: the burst's first one posts the call.
        if (!pending_)
            post();
    }
    // Bursts told so far; the wall pages tag their snapshots with it.
    uint64_t revision() const { return revision_; }

private:
    void post();
    void flush();

    Subscribers<Watcher> watchers_;
    uint64_t revision_ = 0;
    bool pending_ = false;
    net::OwnerGuard guard_; // last: nothing posted runs once the rest is gone
};

} // namespace kx::station
