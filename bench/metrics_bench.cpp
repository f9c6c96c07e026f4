// What counting costs on the hot paths: bumping a pre-resolved counter (one
// per command line through the shell, per station command), observing the
// loop-lag histogram, and, for comparison, the label lookup the hooks avoid.
// A scrape of a host-sized registry shows what one Prometheus pull costs.
#include <string>

#include <benchmark/benchmark.h>

#include "metrics/LoopLagProbe.h"
#include "metrics/MetricsRegistry.h"

namespace {

using kx::metrics::MetricsRegistry;

void BM_CounterIncrement(benchmark::State& state) {
    MetricsRegistry registry;
    auto& counter = registry.counter("bench_lines_total", "Lines").Add({{"endpoint", "VfCtrl"}});
    for (auto _ : state)
        counter.Increment();
    benchmark::DoNotOptimize(counter.Value());
}
BENCHMARK(BM_CounterIncrement);

void BM_CounterLookedUpByLabel(benchmark::State& state) {
    MetricsRegistry registry;
    auto& family = registry.counter("bench_lines_total", "Lines");
    for (auto _ : state)
        family.Add({{"endpoint", "VfCtrl"}}).Increment();
}
BENCHMARK(BM_CounterLookedUpByLabel);

void BM_HistogramObserve(benchmark::State& state) {
    MetricsRegistry registry;
    auto& lag = registry.histogram("bench_lag_seconds", "Lag")
                    .Add({}, kx::metrics::LoopLagProbe::buckets());
    double value = 0.0001;
    for (auto _ : state) {
        lag.Observe(value);
        value = value < 1 ? value * 1.5 : 0.0001;
    }
}
BENCHMARK(BM_HistogramObserve);

// About what a host with 100 pads holds: a few hundred series.
void BM_Scrape(benchmark::State& state) {
    MetricsRegistry registry;
    auto& up = registry.gauge("bench_link_up", "Up");
    auto& losses = registry.counter("bench_link_losses_total", "Losses");
    for (int pad = 0; pad < 100; ++pad) {
        up.Add({{"pad", "Pad" + std::to_string(pad)}}).Set(1);
        losses.Add({{"pad", "Pad" + std::to_string(pad)}}).Increment();
    }
    registry.histogram("bench_lag_seconds", "Lag").Add({}, kx::metrics::LoopLagProbe::buckets());
    size_t bytes = 0;
    for (auto _ : state)
        bytes = registry.scrape().size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Scrape);

} // namespace

BENCHMARK_MAIN();
