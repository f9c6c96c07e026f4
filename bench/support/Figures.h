// What every benchmark program reports, and how: each figure is a ratio of two
// sides measured in the same run, their repetitions interleaved so that other
// work on the machine weighs on both alike, and taken as the ratio of the
// sides' medians. A program prints one "spread" line per figure (the per-pair
// ratios' median and range) and one "figure NAME: X.XX" line; scripts/bench.sh
// gathers them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kx::bench {

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    size_t count = 0;
};

Spread spreadOf(std::vector<double> values);
double median(std::vector<double> values);

// Costs of both sides, one pair per repetition, a then b then a ...
struct Pairs {
    std::vector<double> a;
    std::vector<double> b;

    // median(a) / median(b).
    double ratio() const;
    // The spread of the per-repetition ratios a[i] / b[i].
    Spread ratioSpread() const;
};

// Runs a and b alternately, repetitions times each; each call returns its cost
// (seconds, or any unit as long as both sides use the same).
Pairs interleave(size_t repetitions, const std::function<double()>& a,
                 const std::function<double()>& b);

// Seconds the call takes.
double secondsOf(const std::function<void()>& work);

// "spread NAME: median M (min L, max H, N repetitions) detail"
void printSpread(const std::string& name, const Spread& spread, const std::string& detail = "");
// "figure NAME: X.XX"
void printFigure(const std::string& name, double value);
// Both lines of a ratio figure.
void reportRatio(const std::string& name, const Pairs& pairs, const std::string& detail = "");

} // namespace kx::bench
