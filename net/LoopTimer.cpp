// One-shot timers whose callbacks cannot outlive them.
#include "net/LoopTimer.h"

namespace kx::net {

LoopTimer::LoopTimer(const boost::asio::any_io_executor& executor)
    : timer_(executor), armed_(std::make_shared<Armed>()) {}

// NOLINTNEXTLINE(bugprone-exception-escape): cancelling an Asio timer does not fail on Linux
LoopTimer::~LoopTimer() { cancel(); }

void LoopTimer::start(std::chrono::milliseconds delay, std::function<void()> callback) {
    cancel();
    armed_->callback = std::move(callback);
    timer_.expires_after(delay);
    timer_.async_wait(
        [armed = armed_, generation = armed_->generation](const boost::system::error_code& error) {
            if (error || armed->generation != generation || !armed->callback)
                return;
            // Taken out first: the callback may start the timer again.
            auto callback = std::move(armed->callback);
            armed->callback = nullptr;
            callback();
        });
}

void LoopTimer::cancel() {
    ++armed_->generation;
    armed_->callback = nullptr;
    timer_.cancel();
}

} // namespace kx::net
