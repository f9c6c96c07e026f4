// Families, scrape hooks and the text format.
#include "metrics/MetricsRegistry.h"

#include <sstream>

#include <prometheus/text_serializer.h>

namespace kx::metrics {

// Keeps metric families in one prometheus-cpp registry and renders them as text. The three family
// methods register into it and return references to what it owns, for callers to add their metrics
// to. scrape() lets the hooks refresh values, then collects and serializes.
MetricsRegistry::MetricsRegistry() : registry_(std::make_shared<prometheus::Registry>()) {}

MetricsRegistry::~MetricsRegistry() = default;

prometheus::Family<prometheus::Counter>& MetricsRegistry::counter(const std::string& name,
                                                                  const std::string& help) {
    return prometheus::BuildCounter().Name(name).Help(help).Register(*registry_);
}

prometheus::Family<prometheus::Gauge>& MetricsRegistry::gauge(const std::string& name,
                                                              const std::string& help) {
    return prometheus::BuildGauge().Name(name).Help(help).Register(*registry_);
}

prometheus::Family<prometheus::Histogram>& MetricsRegistry::histogram(const std::string& name,
                                                                      const std::string& help) {
    return prometheus::BuildHistogram().Name(name).Help(help).Register(*registry_);
}

std::string MetricsRegistry::scrape() {
    // Must come before Collect(), which takes a snapshot: a gauge set after it would show only in
    // the next scrape.
    hooks_.forEach([](const auto& hook) { hook(); });
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, registry_->Collect());
    return out.str();
}

} // namespace kx::metrics
