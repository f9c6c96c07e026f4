// What every program of the system offers for observation: its metrics
// registry, its health checks, and the lag of its event loop as both a
// histogram and a health check.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "metrics/HealthChecks.h"
#include "metrics/LoopLagProbe.h"
#include "metrics/MetricsRegistry.h"

namespace kx::metrics {

// One per program (per station, when stations run in process), on the loop's
// thread; the io_context outlives it.
class ProgramMetrics {
public:
    // The loop's lag becomes <prefix>_loop_lag_seconds; the loop counts as
    // unhealthy while posted work waits longer than a second.
    ProgramMetrics(boost::asio::io_context& io, const std::string& prefix);
    ProgramMetrics(const ProgramMetrics&) = delete;
    ProgramMetrics& operator=(const ProgramMetrics&) = delete;

    MetricsRegistry& registry() { return registry_; }
    HealthChecks& health() { return health_; }

private:
    MetricsRegistry registry_;
    HealthChecks health_;
    LoopLagProbe loopLag_;
    Subscription loopCheck_;
};

} // namespace kx::metrics
