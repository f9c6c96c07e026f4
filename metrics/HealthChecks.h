// The health of a program as /healthz tells it: a set of checks, each naming
// what is wrong or nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Basekit/Subscribers.h"

namespace kx::net {
class TcpListener;
}

namespace kx::metrics {

// One thread (the loop's). A check returns an empty text while its part is
// healthy, otherwise one line saying why not.
class HealthChecks {
public:
    using Check = std::function<std::string()>;

    [[nodiscard]] Subscription add(Check check) { return checks_.add(std::move(check)); }

    // Fails while the listener (not owned; outlives the result) does not
    // accept, naming it as what ("control port", say) and its address.
    [[nodiscard]] Subscription addListener(std::string what, const net::TcpListener& listener);

    // Empty when every check passes; otherwise the first failure's line.
    std::string problem() const;

private:
    Subscribers<Check> checks_;
};

} // namespace kx::metrics
