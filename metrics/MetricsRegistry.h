// The metrics of one program: a prometheus-cpp registry, the hooks that bring
// gauges up to date just before a scrape, and the scrape itself as text.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include "Basekit/Subscribers.h"

namespace kx::metrics {

// The Content-Type of a scrape's answer.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Counters and histograms are bumped where their events happen, through
// handles resolved once (a label lookup per event would cost more than the
// event); gauges that mirror state are set by scrape hooks. Families and
// their metrics live as long as the registry. Scrapes and hooks run on the
// program's loop thread; prometheus-cpp's metrics themselves are thread-safe.
class MetricsRegistry {
public:
    MetricsRegistry();
    ~MetricsRegistry();
    MetricsRegistry(const MetricsRegistry&) = delete;
    MetricsRegistry& operator=(const MetricsRegistry&) = delete;

    // A new family; names follow Prometheus conventions (a program prefix,
    // base units, counters ending in _total).
    prometheus::Family<prometheus::Counter>& counter(const std::string& name,
                                                     const std::string& help);
    prometheus::Family<prometheus::Gauge>& gauge(const std::string& name, const std::string& help);
    prometheus::Family<prometheus::Histogram>& histogram(const std::string& name,
                                                         const std::string& help);

    // Runs hook before each scrape, in the order added, while the result lives.
    [[nodiscard]] Subscription onScrape(std::function<void()> hook) {
        return hooks_.add(std::move(hook));
    }

    // Every metric in the Prometheus text format, after running the hooks.
    std::string scrape();

private:
    std::shared_ptr<prometheus::Registry> registry_;
    Subscribers<std::function<void()>> hooks_;
};

} // namespace kx::metrics
