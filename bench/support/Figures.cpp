// Medians, spreads and the two kinds of report lines.
#include "support/Figures.h"

#include <algorithm>
#include <cstdio>

namespace kx::bench {

// Takes its own copy, since sorting must not disturb the caller's order: Pairs matches a[i] to
// b[i] by index. No values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the two middle values: {1, 2, 4, 9} gives (2 + 4) / 2 = 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Spread spreadOf(std::vector<double> values) {
    // With no values, minmax_element returns end iterators, which must not be dereferenced.
    if (values.empty())
        return {};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // median sorts a copy, so low and high still point at the extremes here.
    return {median(values), *low, *high, values.size()};
}

// Can differ from the median in ratioSpread: a {2, 9, 4} over b {1, 3, 4} gives 4 / 3 here, but 2
// there.
double Pairs::ratio() const {
    const double below = median(b);
    return below > 0 ? median(a) / below : 0;
}

Spread Pairs::ratioSpread() const {
    std::vector<double> ratios;
    // Unpaired entries and pairs whose b is not positive are dropped, so the spread's count can be
    // below the repetitions run.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    return spreadOf(std::move(ratios));
}

Pairs interleave(size_t repetitions, const std::function<double()>& a,
                 const std::function<double()>& b) {
    Pairs pairs;
    for (size_t i = 0; i < repetitions; ++i) {
        pairs.a.push_back(a());
        pairs.b.push_back(b());
    }
    return pairs;
}

double secondsOf(const std::function<void()>& work) {
    // A monotonic clock, so wall-clock adjustments cannot distort the interval.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printSpread(const std::string& name, const Spread& spread, const std::string& detail) {
    std::printf("spread %s: median %.3f (min %.3f, max %.3f, %zu repetitions)%s%s\n", name.c_str(),
                spread.median, spread.low, spread.high, spread.count, detail.empty() ? "" : " ",
                detail.c_str());
    std::fflush(stdout);
}

void printFigure(const std::string& name, double value) {
    std::printf("figure %s: %.2f\n", name.c_str(), value);
    std::fflush(stdout);
}

void reportRatio(const std::string& name, const Pairs& pairs, const std::string& detail) {
    printSpread(name, pairs.ratioSpread(), detail);
    printFigure(name, pairs.ratio());
}

} // namespace kx::bench
