// The programs themselves, over loopback: a vidframe-station and a
// `screendeck-host run` (the module with the headless widgets, the helper and
// the socket service, and the control port), each its own process.
//
// Figures:
//   memory per pad KiB          resident memory the host gains per pad, each
//                               with one live pin to the station, over 1,000 pads
//   station memory per pin KiB  what the station gains per pin over the same pads
//   station ingest vs raw line sink
//                               command lines a second the station parses and
//                               applies over a loopback reader in this process
//                               that only splits the same bytes into lines
//   control to station p99 vs raw ping-pong
//                               p99 of a control-port command through the module
//                               and a pin until a subscriber of the station hears
//                               the layout change, over the p99 of a one-line
//                               loopback ping-pong
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackClient.h"
#include "demo/DemoSetup.h"
#include "support/Figures.h"

namespace kx::bench {
namespace {

using systemtest::ChildProcess;
using systemtest::LoopbackClient;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kControlToken = "bench-control-token";

// Resident memory of a process, KiB.
double residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    throw std::runtime_error("no VmRSS for process " + std::to_string(pid));
}

// The port in the first line of standard output that starts with `prefix`.
uint16_t announcedPort(ChildProcess& process, const std::string& prefix) {
    for (int i = 0; i < 50; ++i) {
        const auto line = process.readLine(10s);
        if (!line)
            break;
        if (line->rfind(prefix, 0) == 0)
            return static_cast<uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
    }
    throw std::runtime_error("no \"" + prefix + "\" line: " + process.errorOutput());
}

size_t countOf(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

// The station's command line: one that caps its connections is told to take
// every pin of the bench.
std::vector<std::string> stationCommand() {
    std::vector<std::string> command{SD_STATION_PROGRAM, "--listen", "127.0.0.1:0"};
    ChildProcess help({SD_STATION_PROGRAM, "--help"});
    if (help.readAll(10s).find("--max-connections") != std::string::npos)
        command.insert(command.end(), {"--max-connections", "4096"});
    return command;
}

class Station {
public:
    Station() : process_(stationCommand()) { port_ = announcedPort(process_, "listening "); }
    uint16_t port() const { return port_; }
    pid_t pid() const { return process_.pid(); }
    // Waits (bounded) until `pins` pins have been linked since the start.
    bool waitLinked(size_t pins) {
        const auto deadline = Clock::now() + 60s;
        while (countOf(process_.errorOutput(), ": linked") < pins) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

private:
    ChildProcess process_;
    uint16_t port_ = 0;
};

// screendeck-host run with the standard services and the control port.
class Host {
public:
    Host() : config_(writeConfig()), process_(start(config_)) {
        port_ = announcedPort(process_, "control port ");
        control_ = std::make_unique<LoopbackClient>(port_);
        const auto ok =
            control_->send("@open \"Ctrl\" \"" + std::string(kControlToken) + "\" \"\" \"\"\n")
                ? control_->readLine(5s)
                : std::nullopt;
        if (!ok || *ok != "@ok")
            throw std::runtime_error("control port refused the bench");
    }
    ~Host() { std::remove(config_.c_str()); }

    pid_t pid() const { return process_.pid(); }
    void send(const std::string& lines) {
        if (!control_->send(lines))
            throw std::runtime_error("control port closed: " + process_.errorOutput());
        drainAnswers();
    }
    // Reads what the control port has answered so far, so that its answers
    // never pile up; a refusal ends the bench.
    void drainAnswers() {
        while (const auto answer = control_->readLine(0ms))
            if (answer->rfind("@error", 0) == 0)
                throw std::runtime_error("control port refused a command: " + *answer);
    }

private:
    static std::string writeConfig() {
        char path[] = "/tmp/sd-bench-host-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        close(fd);
        // The standard host, quiet, with a control port on a free loopback port.
        std::ofstream(path) << "[log]\nlevel = \"WARN\"\n"
                            << host::standardHostToml() << "listen = \"127.0.0.1:0\"\n";
        return path;
    }
    static ChildProcess start(const std::string& config) {
        return ChildProcess({SD_HOST_PROGRAM, "run", "--config", config},
                            {std::string("SCREENDECK_CONTROL_TOKEN=") + kControlToken});
    }

    std::string config_;
    ChildProcess process_;
    uint16_t port_ = 0;
    std::unique_ptr<LoopbackClient> control_;
};

// The lines that open a pad on the station; its one monitor is selected, so
// its pin connects.
std::string padLines(const std::string& pad, uint16_t stationPort) {
    std::string lines;
    for (const std::string& line : host::demoStartupScript(pad, {{"Main", stationPort, ""}}))
        lines += line + "\n";
    return lines;
}

void measureMemory() {
    constexpr size_t kWarmPads = 50;
    constexpr size_t kPads = 1000;
    Station station;
    Host host;
    auto addPads = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            host.send(padLines("Pad" + std::to_string(i), station.port()));
        if (!station.waitLinked(to))
            throw std::runtime_error("pins did not link");
        // Whatever the pins set going has settled.
        std::this_thread::sleep_for(1s);
    };
    addPads(0, kWarmPads);
    const double hostBefore = residentKiB(host.pid());
    const double stationBefore = residentKiB(station.pid());
    addPads(kWarmPads, kWarmPads + kPads);
    const double hostPerPad = (residentKiB(host.pid()) - hostBefore) / kPads;
    const double stationPerPin = (residentKiB(station.pid()) - stationBefore) / kPads;
    std::printf("spread memory per pad KiB: one measurement of %zu pads (host %.0f KiB before)\n",
                kPads, hostBefore);
    printFigure("memory per pad KiB", hostPerPad);
    std::printf("spread station memory per pin KiB: one measurement of %zu pins\n", kPads);
    printFigure("station memory per pin KiB", stationPerPin);
}

// A loopback listener on a thread of this process, serving one client at a time.
class LocalServer {
public:
    using Serve = std::function<void(int fd)>;
    explicit LocalServer(Serve serve) : serve_(std::move(serve)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0 || stopping_)
                    break;
                serve_(client);
                ::close(client);
            }
        });
    }
    ~LocalServer() {
        stopping_ = true;
        LoopbackClient wake(port_);
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    Serve serve_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Reads lines until `lines` have come, splitting them as a line reader does,
// then answers one line.
void sinkLines(int fd, size_t lines) {
    std::vector<char> buffer(size_t{64} * 1024);
    size_t seen = 0;
    while (seen < lines) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return;
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + n - p))) != nullptr;
             ++p)
            ++seen;
    }
    ::send(fd, "done\n", 5, MSG_NOSIGNAL);
}

void measureIngest() {
    constexpr size_t kCommands = 200000;
    constexpr size_t kRepetitions = 7;
    // The pin's opening, a 4x4 layout so every position exists, the commands,
    // and a subscription the station answers at once: its answer means every
    // line before it has been applied.
    std::string bytes = "@open \"PinCtrl\" \"\" \"\" \"\"\n"
                        "vf:SetActiveLayoutPattern \"VidframeMain\" \"4x4\" \"\"\n";
    for (size_t i = 0; i < kCommands; ++i) {
        const std::string position = "\"D" + std::to_string(1 + i % 16) + "\"";
        if (i % 2 == 0)
            bytes += "vf:SetLayoutSource \"VidframeMain\" " + position +
                     " \"127.0.0.21\" 554 8000 37777 \"operator\" \"secret\" \"Lobby North\" " +
                     std::to_string(i % 64) + " \"main\" \"tcp\" \"\"\n";
        else
            bytes += "vf:PlaySeek \"VidframeMain\" " + position + " " + std::to_string(i) +
                     " 0 \"Backward\" \"\" \"\" \"\"\n";
    }
    bytes += "vf:SetEvent \"VidframeMain\" \"LayoutChange\" \"bench\"\n";
    const size_t lines = kCommands + 3;

    Station station;
    LocalServer sink([&](int fd) { sinkLines(fd, lines); });
    // Seconds from the first byte sent to the answer.
    auto run = [&](uint16_t port, const char* answer) {
        LoopbackClient client(port);
        const auto start = Clock::now();
        if (!client.send(bytes))
            throw std::runtime_error("send failed");
        for (;;) {
            const auto line = client.readLine(30s);
            if (!line)
                throw std::runtime_error("no answer from port " + std::to_string(port));
            if (line->find(answer) != std::string::npos)
                break;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const Pairs pairs = interleave(
        kRepetitions, [&] { return run(sink.port(), "done"); },
        [&] { return run(station.port(), "OnDisplayEvent"); });
    char detail[160];
    std::snprintf(detail, sizeof detail, "(station %.2fM lines/s, raw sink %.1fM lines/s)",
                  kCommands / median(pairs.b) / 1e6, kCommands / median(pairs.a) / 1e6);
    reportRatio("station ingest vs raw line sink", pairs, detail);
}

double percentile99(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void measureControlLatency() {
    constexpr size_t kRepetitions = 5;
    constexpr size_t kSamples = 500;
    Station station;
    Host host;
    host.send(padLines("Lat", station.port()));
    if (!station.waitLinked(1))
        throw std::runtime_error("the pad's pin did not link");
    LoopbackClient subscriber(station.port());
    subscriber.send("@open \"PinCtrl\" \"\" \"\" \"\"\n"
                    "vf:SetEvent \"VidframeMain\" \"LayoutChange\" \"bench\"\n");
    auto nextEvent = [&] {
        for (;;) {
            const auto line = subscriber.readLine(5s);
            if (!line)
                throw std::runtime_error("the station did not report a layout change");
            if (line->find("OnDisplayEvent") != std::string::npos)
                return;
        }
    };
    nextEvent(); // the answer to the subscription
    bool quad = false;
    auto controlSample = [&] {
        quad = !quad;
        const std::string line = std::string("sd:SetPatternOfActiveMonitor \"Lat\" \"") +
                                 (quad ? "Quad" : "Single") + "\"\n";
        const auto start = Clock::now();
        host.send(line);
        nextEvent();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        host.drainAnswers();
        return seconds;
    };
    LocalServer echo([](int fd) {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || ::send(fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                return;
        }
    });
    LoopbackClient ping(echo.port());
    auto pingSample = [&] {
        const auto start = Clock::now();
        ping.send("sd:SetPatternOfActiveMonitor \"Lat\" \"Quad\"\n");
        if (!ping.readLine(5s))
            throw std::runtime_error("no echo");
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Warm both paths, then the repetitions, each a p99 of its samples.
    for (size_t i = 0; i < 20; ++i) {
        controlSample();
        pingSample();
    }
    std::vector<double> control;
    std::vector<double> raw;
    auto p99Of = [](const std::function<double()>& sample) {
        std::vector<double> samples;
        for (size_t i = 0; i < kSamples; ++i)
            samples.push_back(sample());
        return percentile99(std::move(samples));
    };
    const Pairs pairs = interleave(
        kRepetitions, [&] { return p99Of(controlSample); }, [&] { return p99Of(pingSample); });
    char detail[128];
    std::snprintf(detail, sizeof detail, "(p99 control %.0f us, raw ping-pong %.0f us)",
                  median(pairs.a) * 1e6, median(pairs.b) * 1e6);
    reportRatio("control to station p99 vs raw ping-pong", pairs, detail);
}

} // namespace
} // namespace kx::bench

int main() {
    try {
        kx::bench::measureIngest();
        kx::bench::measureControlLatency();
        kx::bench::measureMemory();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "system_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
