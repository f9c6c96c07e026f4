// Tells the parts that follow a station (its wall page) that it changed, once
// per burst: any number of changes made in one turn of the loop lead to one
// call of each watcher, from the loop, after them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <boost/asio/io_context.hpp>

#include "net/OwnerGuard.h"

namespace kx::station {

// Belongs to the loop's thread; the io_context outlives it.
class ChangeFeed {
public:
    using Watcher = std::function<void()>;

    // Keeps a watcher registered while it lives. It may outlive the feed (it
    // then holds nothing) and may be dropped from inside any watcher's call.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        void reset();

    private:
        friend class ChangeFeed;
        struct Registry;
        Subscription(std::weak_ptr<Registry> registry, uint64_t id)
            : registry_(std::move(registry)), id_(id) {}

        std::weak_ptr<Registry> registry_;
        uint64_t id_ = 0;
    };

    explicit ChangeFeed(boost::asio::io_context& io);
    ChangeFeed(const ChangeFeed&) = delete;
    ChangeFeed& operator=(const ChangeFeed&) = delete;

    [[nodiscard]] Subscription subscribe(Watcher watcher);
    // Something changed: every watcher is called once, from the loop, unless
    // a call is already owed. Never calls a watcher from inside.
    void notify();
    // Bursts told so far; the wall pages tag their snapshots with it.
    uint64_t revision() const { return revision_; }

private:
    void flush();

    std::shared_ptr<Subscription::Registry> registry_;
    uint64_t revision_ = 0;
    bool pending_ = false;
    net::OwnerGuard guard_; // last: nothing posted runs once the rest is gone
};

} // namespace kx::station
