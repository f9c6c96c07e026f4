// What counting costs on the hot paths. The hooks bump counters resolved
// once; the figure is how much dearer the label lookup they avoid would be
// (above 1: the handle is cheaper). Beside it, the cost of a loop-lag sample
// and of one scrape of a registry the size of a 100-pad host.
#include <cstdio>
#include <string>

#include "metrics/LoopLagProbe.h"
#include "metrics/MetricsRegistry.h"
#include "support/Figures.h"

namespace {

using kx::metrics::MetricsRegistry;

constexpr size_t kRepetitions = 15;
constexpr size_t kBatch = 200000;

// Turns a batch's time into the time of one call: 0.002 s over 200000 calls is 10 ns.
double perCall(double seconds, size_t calls) { return seconds / static_cast<double>(calls); }

} // namespace

int main() {
    using namespace kx::bench;
    MetricsRegistry registry;
    auto& family = registry.counter("bench_lines_total", "Lines");
    // Held as a reference, since a copy would not be the counter that the registry scrapes. Adding
    // the same labels again finds this counter, so both sides below increment the same one and
    // differ only in the lookup.
    auto& handle = family.Add({{"endpoint", "VfCtrl"}});
    // The order of the two sides matters: the lookup becomes a and the handle b, as the detail
    // line at the end reads them.
    const Pairs counting = interleave(
        kRepetitions,
        [&] {
            return perCall(secondsOf([&] {
                               for (size_t i = 0; i < kBatch; ++i)
                                   family.Add({{"endpoint", "VfCtrl"}}).Increment();
                           }),
                           kBatch);
        },
        [&] {
            return perCall(secondsOf([&] {
                               for (size_t i = 0; i < kBatch; ++i)
                                   handle.Increment();
                           }),
                           kBatch);
        });

    auto& lag = registry.histogram("bench_lag_seconds", "Lag")
                    .Add({}, kx::metrics::LoopLagProbe::buckets());
    std::vector<double> observe;
    for (size_t r = 0; r < kRepetitions; ++r)
        observe.push_back(perCall(secondsOf([&] {
                                      // Starts afresh in each repetition, so all of them observe
                                      // the same sequence.
                                      double value = 0.0001;
                                      for (size_t i = 0; i < kBatch; ++i) {
                                          lag.Observe(value);
                                          // Grows by half from 0.0001 until it reaches 1 or more,
                                          // about 1.12 after 23 steps, then starts over. The
                                          // samples so spread over the histogram's range instead
                                          // of hitting one bucket each time.
                                          value = value < 1 ? value * 1.5 : 0.0001;
                                      }
                                  }),
                                  kBatch));

    auto& up = registry.gauge("bench_link_up", "Up");
    auto& losses = registry.counter("bench_link_losses_total", "Losses");
    // Two series for each of 100 pads, 200 in all, on top of the counter and histogram filled
    // above, which are scraped with them.
    for (int pad = 0; pad < 100; ++pad) {
        up.Add({{"pad", "Pad" + std::to_string(pad)}}).Set(1);
        losses.Add({{"pad", "Pad" + std::to_string(pad)}}).Increment();
    }
    size_t bytes = 0;
    std::vector<double> scrape;
    // One scrape is timed per repetition, without a batch, so the seconds are not divided. Keeping
    // the size uses the result and supplies the byte count for the detail line.
    for (size_t r = 0; r < kRepetitions; ++r)
        scrape.push_back(secondsOf([&] { bytes = registry.scrape().size(); }));

    char detail[160];
    // Medians are in seconds: times 1e9 gives nanoseconds for the single calls, times 1e6
    // microseconds for the scrape, so 0.0005 s prints as 500 us.
    std::snprintf(detail, sizeof detail,
                  "(handle %.1f ns, lookup %.1f ns a count; lag sample %.1f ns; scrape of %zu "
                  "bytes %.0f us)",
                  median(counting.b) * 1e9, median(counting.a) * 1e9, median(observe) * 1e9, bytes,
                  median(scrape) * 1e6);
    reportRatio("metrics label lookup vs handle", counting, detail);
    return 0;
}
