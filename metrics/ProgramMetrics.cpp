// The parts every program shares.
#include "metrics/ProgramMetrics.h"

namespace kx::metrics {

// Feeds the loop probe into both registry and health checks. Declaration order matters: registry_
// and health_ exist before their use here, and loopCheck_ goes before the probe it reads.
ProgramMetrics::ProgramMetrics(boost::asio::io_context& io, const std::string& prefix)
    : loopLag_(io, registry_
                       .histogram(prefix + "_loop_lag_seconds",
                                  "Time work posted to the event loop waited before it ran")
                       .Add({}, LoopLagProbe::buckets())),
      loopCheck_(health_.add([this] { return loopLag_.problem(std::chrono::seconds(1)); })) {}

} // namespace kx::metrics
