// The first failing check wins: one line is all /healthz answers.
#include "metrics/HealthChecks.h"

#include "net/TcpListener.h"

namespace kx::metrics {

Subscription HealthChecks::addListener(std::string what, const net::TcpListener& listener) {
    return add([what = std::move(what), &listener]() -> std::string {
        if (listener.isAccepting())
            return {};
        return what + " " + listener.address() + " is not accepting connections";
    });
}

std::string HealthChecks::problem() const {
    std::string first;
    checks_.forEach([&first](const Check& check) {
        if (first.empty())
            first = check();
    });
    return first;
}

} // namespace kx::metrics
