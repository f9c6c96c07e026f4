// The time left before a deadline, as the millisecond timeout poll() takes.
#pragma once

#include <chrono>

namespace kx::systemtest {

using Clock = std::chrono::steady_clock;

inline int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace kx::systemtest
