// A one-shot timer on the event loop whose callback never runs after the timer
// is cancelled, restarted or destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace kx::net {

// Belongs to the loop's thread. The io_context outlives the timer.
class LoopTimer {
public:
    explicit LoopTimer(boost::asio::io_context& io) : LoopTimer(io.get_executor()) {}
    explicit LoopTimer(const boost::asio::any_io_executor& executor);
    ~LoopTimer(); // NOLINT(bugprone-exception-escape): see LoopTimer.cpp
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // Runs callback once after delay, replacing any pending one.
    void start(std::chrono::milliseconds delay, std::function<void()> callback);
    void cancel();
    bool isPending() const { return static_cast<bool>(armed_->callback); }

private:
    // Shared with the wait in flight: a wait that has already expired when the
    // timer is cancelled still completes without an error, and then finds its
    // generation outdated.
    struct Armed {
        uint64_t generation = 0;
        std::function<void()> callback;
    };

    boost::asio::steady_timer timer_;
    std::shared_ptr<Armed> armed_;
};

} // namespace kx::net
