// Cost of one widget event and of making one pad, against the number of pads
// on one full host (the module, the headless widget service, the helper and
// the socket service, wired as `screendeck-host run` wires them; the pads have
// no monitor, so everything stays in the process). Every event is a focus
// change on a display window of a random pad, which the module answers with
// the styles of that pad's display windows.
//
// Figures: "routing 10k/10 pads" (one event with 10,000 pads over one with
// 10, the two hosts' repetitions interleaved) and "pad creation 10k/1k" (time
// per pad for pads 9,001 to 10,000 over pads 1 to 1,000, in each build of a
// host). With --plot FILE it also writes both costs against the number of
// pads, one row per count: pads, microseconds per event, per pad made.
//
// Beside routing it prints the machine's own cost of one read from memory at
// random, dependent on the read before, over as many bytes as each host
// holds: the part of an event's cost that comes from its pad's data not being
// in cache, which grows with the pads whatever the code does.
//
// With --callgrind PADS EVENTS it only builds a host of PADS pads and routes
// EVENTS events, for a run under `valgrind --tool=callgrind --instr-atstart=no
// --collect-atstart=no`: instrumented from the first event of a warm-up as
// long, collected over the EVENTS after it (scripts/bench.sh divides the
// counts by EVENTS).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "cli/ConsoleLogging.h"
#include "control/ControlInput.h"
#include "demo/DemoSetup.h"
#include "runtime/HostRuntime.h"
#include "support/Figures.h"
#include "widgets/HeadlessWidgetService.h"
#include "widgets/OperatorActions.h"

namespace kx::bench {
namespace {

std::string padName(size_t index) { return "Pad" + std::to_string(index); }

class BenchHost {
public:
    BenchHost() : runtime_(loop_, host::standardHostConfig()) {
        model_ = &runtime_.shell().findServiceAs<host::HeadlessWidgetService>("widgets")->model();
    }

    size_t pads() const { return pads_; }

    // Seconds to make pads until there are `count`, each one's commands
    // carried out before the next is asked for, as the control input does.
    double growTo(size_t count) {
        const double seconds = secondsOf([&] {
            while (pads_ < count) {
                const std::string line = "sd:AddScreenDeckWindow \"" + padName(++pads_) +
                                         "\" 0 0 640 480 \"H\" "
                                         "\":layout1x1::layout2x2::layout3x3::layout4x4:\"";
                if (!runtime_.control()->submit(line).ok)
                    std::fprintf(stderr, "pad %zu refused\n", pads_);
                drain();
            }
        });
        focus_.resize(pads_ + 1, 1); // a new pad's focus is on D1
        return seconds;
    }

    // Seconds per event, over `events` focus changes on random pads.
    double eventCost(size_t events, std::mt19937& random) {
        const std::vector<std::string> widgets = eventWidgets(events, random);
        const double seconds = secondsOf([&] { route(widgets); });
        return seconds / static_cast<double>(events);
    }

    // The widgets of `events` focus changes on random pads, to be routed in
    // the order made: each moves a pad's focus to another of D1 to D4, since
    // a window that has the focus already reports nothing.
    std::vector<std::string> eventWidgets(size_t events, std::mt19937& random) {
        std::uniform_int_distribution<size_t> pad(1, pads_);
        std::uniform_int_distribution<int> otherPosition(1, 3);
        std::vector<std::string> widgets;
        for (size_t i = 0; i < events; ++i) {
            const size_t chosen = pad(random);
            int position = otherPosition(random);
            if (position >= focus_[chosen])
                ++position;
            focus_[chosen] = position;
            widgets.push_back(padName(chosen) + ".LayoutD" + std::to_string(position));
        }
        return widgets;
    }

    void route(const std::vector<std::string>& widgets) {
        host::OperatorActions operatorActions(*model_);
        for (const std::string& widget : widgets) {
            operatorActions.focus(widget);
            drain();
        }
    }

private:
    // Everything the last command set going is posted work on the loop.
    void drain() {
        loop_.restart();
        while (loop_.poll() > 0) {
        }
    }

    boost::asio::io_context loop_;
    host::HostRuntime runtime_;
    host::WidgetModel* model_ = nullptr; // not owned: the widget service's
    size_t pads_ = 0;
    std::vector<int> focus_; // by pad number: the display window D<n> its events leave focused
};

// Resident memory of this process, bytes.
size_t residentBytes() {
    std::ifstream status("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    status >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Nanoseconds per read over `bytes`, each read's address taken from the one
// before, in one random cycle through every cache line.
double randomReadNanoseconds(size_t bytes, std::mt19937& random) {
    constexpr size_t kLine = 64 / sizeof(size_t);
    const size_t lines = std::max<size_t>(bytes / 64, 2);
    std::vector<size_t> order(lines);
    std::iota(order.begin(), order.end(), size_t{0});
    std::shuffle(order.begin(), order.end(), random);
    std::vector<size_t> memory(lines * kLine);
    for (size_t i = 0; i < lines; ++i)
        memory[order[i] * kLine] = order[(i + 1) % lines] * kLine;
    constexpr size_t kReads = 2000000;
    size_t at = 0;
    const double seconds = secondsOf([&] {
        for (size_t i = 0; i < kReads; ++i)
            at = memory[at];
    });
    // Keeps the chain from being optimised away.
    volatile size_t sink = at;
    (void)sink;
    return seconds / kReads * 1e9;
}

constexpr size_t kMostPads = 10000;
constexpr size_t kCreationRepetitions = 5;
constexpr size_t kRoutingRepetitions = 15;
constexpr size_t kEventsPerRepetition = 2000;
const std::vector<size_t> kPlotCounts = {10, 30, 100, 300, 1000, 3000, 10000};

} // namespace
} // namespace kx::bench

namespace kx::bench {
namespace {

// One host of `pads` pads routing `events` events, collected by callgrind
// after as many events of warm-up.
void routeUnderCallgrind(size_t pads, size_t events, std::mt19937& random) {
    BenchHost host;
    host.growTo(pads);
    const std::vector<std::string> warmUp = host.eventWidgets(events, random);
    const std::vector<std::string> measured = host.eventWidgets(events, random);
    CALLGRIND_START_INSTRUMENTATION;
    host.route(warmUp);
    CALLGRIND_TOGGLE_COLLECT;
    host.route(measured);
    CALLGRIND_TOGGLE_COLLECT;
}

} // namespace
} // namespace kx::bench

namespace {

int runBench(int argc, char** argv) {
    using namespace kx::bench;
    const char* plotFile = argc == 3 && std::strcmp(argv[1], "--plot") == 0 ? argv[2] : nullptr;
    const bool callgrind = argc == 4 && std::strcmp(argv[1], "--callgrind") == 0;
    if (argc != 1 && plotFile == nullptr && !callgrind) {
        std::fprintf(stderr, "usage: pad_bench [--plot FILE | --callgrind PADS EVENTS]\n");
        return 2;
    }
    // As the host runs: INFO and above, on standard error.
    kx::cli::configureLogging("", "INFO");
    std::mt19937 random(7);
    if (callgrind) {
        routeUnderCallgrind(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
                            random);
        return 0;
    }

    // Creation, in fresh hosts; the last one stays for routing.
    std::vector<double> early;
    std::vector<double> late;
    std::vector<double> perPadAt(kPlotCounts.size(), 0.0);
    std::unique_ptr<BenchHost> large;
    for (size_t r = 0; r < kCreationRepetitions; ++r) {
        large.reset();
        large = std::make_unique<BenchHost>();
        early.push_back(large->growTo(1000) / 1000);
        large->growTo(kMostPads - 1000);
        late.push_back(large->growTo(kMostPads) / 1000);
        std::fprintf(stderr, "host %zu of %zu built: %zu pads\n", r + 1, kCreationRepetitions,
                     large->pads());
    }
    reportRatio("pad creation 10k/1k", Pairs{late, early},
                "(" + std::to_string(static_cast<int>(median(early) * 1e6)) + " us a pad at 1k, " +
                    std::to_string(static_cast<int>(median(late) * 1e6)) + " us at 10k)");

    const size_t largeBytes = residentBytes();
    BenchHost small;
    const size_t before = residentBytes();
    small.growTo(10);
    const size_t smallBytes = std::max<size_t>(residentBytes() - before, 1 << 20);
    const Pairs routing = interleave(
        kRoutingRepetitions, [&] { return large->eventCost(kEventsPerRepetition, random); },
        [&] { return small.eventCost(kEventsPerRepetition, random); });
    reportRatio("routing 10k/10 pads", routing,
                "(" + std::to_string(static_cast<int>(median(routing.b) * 1e9)) +
                    " ns an event with 10 pads, " +
                    std::to_string(static_cast<int>(median(routing.a) * 1e9)) + " ns with 10k)");
    const Pairs reads = interleave(
        3, [&] { return randomReadNanoseconds(largeBytes, random); },
        [&] { return randomReadNanoseconds(smallBytes, random); });
    std::printf("spread random read, 10k host's size/10 pads': median %.1f ns over %zu MiB, "
                "%.1f ns over %zu MiB\n",
                median(reads.a), largeBytes >> 20, median(reads.b), smallBytes >> 20);

    if (plotFile == nullptr)
        return 0;
    // Each count: a host grown to it, the time per pad of its last tenth
    // (at least one pad), and the event cost there.
    std::ofstream plot(plotFile);
    plot << "# pads us_per_event us_per_pad_made\n";
    large.reset();
    BenchHost growing;
    for (size_t count : kPlotCounts) {
        const size_t from = std::max(count - std::max<size_t>(count / 10, 1), growing.pads());
        growing.growTo(from);
        const double perPad = growing.growTo(count) / static_cast<double>(count - from);
        std::vector<double> events;
        events.reserve(5);
        for (int i = 0; i < 5; ++i)
            events.push_back(growing.eventCost(kEventsPerRepetition / 2, random));
        plot << count << ' ' << median(events) * 1e6 << ' ' << perPad * 1e6 << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return runBench(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pad_bench: %s\n", e.what());
        return 1;
    }
}
