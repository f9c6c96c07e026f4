// Work on the event loop on behalf of an owner that may be gone by the time
// it runs: posted calls and completion handlers that check first. Used to
// raise events outside the call that caused them, to destroy an object
// outside its own callback, and to keep completions of cancelled operations
// away from a destroyed owner.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace kx::net {

// A member of the owner, so it dies with it. Belongs to the loop's thread;
// the io_context outlives it.
class OwnerGuard {
public:
    explicit OwnerGuard(boost::asio::io_context& io) : io_(io), alive_(std::make_shared<char>()) {}
    ~OwnerGuard() = default; // what is still pending finds alive_ gone
    OwnerGuard(const OwnerGuard&) = delete;
    OwnerGuard& operator=(const OwnerGuard&) = delete;

    // A completion handler that forwards its arguments to handler only while
    // the owner is there. It takes exactly the arguments handler takes, so
    // asio still sees the handler's signature.
    template <class Handler> struct Guarded {
        std::weak_ptr<char> alive;
        Handler handler;

        template <class... Args>
        requires std::invocable<Handler&, Args...>
        void operator()(Args&&... args) {
            if (!alive.expired())
                handler(std::forward<Args>(args)...);
        }
    };

    template <class Handler> Guarded<Handler> wrap(Handler handler) const {
        return {alive_, std::move(handler)};
    }

    // Runs call from the loop, after what is already queued, if the owner is
    // still there. Calls run in the order posted.
    void post(std::function<void()> call) { boost::asio::post(io_, wrap(std::move(call))); }

private:
    boost::asio::io_context& io_;
    std::shared_ptr<char> alive_; // handlers hold weak references
};

} // namespace kx::net
