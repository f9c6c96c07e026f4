// The programs themselves, over loopback: a vidframe-station and a
// `screendeck-host run` (the module with the headless widgets, the helper and
// the socket service, and the control port), each its own process.
//
// Figures:
//   memory per pad KiB          resident memory the host gains per pad, each
//                               with one live pin to the station, over 1,000 pads
//   station memory per pin KiB  what the station gains per pin over the same pads
//   station ingest vs redis     command lines a second the station parses and
//                               applies over what redis-server (persistence
//                               off, replies off) takes of as many pipelined
//                               SET commands of the same sizes, each side fed
//                               over one loopback connection; left out with a
//                               message when redis-server is not installed
//   station ingest vs raw line sink
//                               the same lines over a process that only counts
//                               them (bench/line_sink.cpp), for information
//   control to station p99 vs 3-hop relay
//                               p99 of a control-port command through the module
//                               and a pin until a subscriber of the station hears
//                               the layout change, over the p99 of a line sent
//                               through two relay processes back to this one
//                               (bench/line_relay.cpp): the same three loopback
//                               hops and two processes in between
//   control to station p99 vs raw ping-pong
//                               the same over a one-line ping-pong with a thread
//                               of this process, for information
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
#include "LoopbackPeer.h"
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

// A bare program of the benchmarks, started with its arguments; it announces
// its port as "listening 127.0.0.1:PORT".
class BarePeer {
public:
    explicit BarePeer(const std::vector<std::string>& command) : process_(command) {
        port_ = announcedPort(process_, "listening ");
    }
    uint16_t port() const { return port_; }

private:
    ChildProcess process_;
    uint16_t port_ = 0;
};

// A free loopback port, for a program that must be told one.
uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// redis-server on loopback as a cache is run: no snapshots, no append log.
class Redis {
public:
    static bool installed() { return ::access(kRedisProgram, X_OK) == 0; }

    Redis()
        : port_(freePort()),
          process_({kRedisProgram, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save",
                    "", "--appendonly", "no", "--daemonize", "no", "--loglevel", "warning",
                    "--protected-mode", "no"}) {
        const auto deadline = Clock::now() + 10s;
        for (;;) {
            LoopbackClient probe(port_);
            if (probe.isOpen() && probe.send("PING\r\n")) {
                const auto answer = probe.readLine(1s);
                if (answer && answer->rfind("+PONG", 0) == 0)
                    return;
            }
            if (Clock::now() > deadline)
                throw std::runtime_error("redis-server did not answer: " + process_.errorOutput());
            std::this_thread::sleep_for(20ms);
        }
    }
    uint16_t port() const { return port_; }

private:
    static constexpr const char* kRedisProgram = "/usr/bin/redis-server";
    uint16_t port_;
    ChildProcess process_;
};

// A SET of the position's key, in the form redis clients send, padded to
// `size` bytes with its value.
std::string redisSet(const std::string& key, size_t size) {
    auto bulk = [](const std::string& text) {
        return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
    };
    const std::string head = "*3\r\n" + bulk("SET") + bulk(key);
    // The value's length prefix grows with it: the longest value that fits.
    for (size_t value = size; value > 0; --value) {
        std::string command = head + bulk(std::string(value, 'v'));
        if (command.size() <= size)
            return command;
    }
    return head + bulk("");
}

// Sends every byte on a fresh connection, shuts its sending side and waits
// for a line that holds `answer`; seconds from the first byte to it.
double feedSeconds(uint16_t port, const std::string& bytes, const char* answer, bool shutDown) {
    const int fd = connectToLoopback(port);
    if (fd < 0)
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    const auto start = Clock::now();
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed to port " + std::to_string(port));
        sent += static_cast<size_t>(n);
    }
    if (shutDown)
        ::shutdown(fd, SHUT_WR);
    std::string received;
    char buffer[4096];
    while (received.find(answer) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("no answer from port " + std::to_string(port));
        }
        received.append(buffer, static_cast<size_t>(n));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return seconds;
}

void measureIngest() {
    constexpr size_t kCommands = 200000;
    // Each side a fifth of a second or less a repetition: enough of them that
    // the medians hold on a busy machine.
    constexpr size_t kRepetitions = 15;
    // The pin's opening, a 4x4 layout so every position exists, the commands,
    // and a subscription the station answers at once: its answer means every
    // line before it has been applied. Redis gets a SET of the position's key
    // for each command, of the same size with its line feed.
    std::string bytes = "@open \"PinCtrl\" \"\" \"\" \"\"\n"
                        "vf:SetActiveLayoutPattern \"VidframeMain\" \"4x4\" \"\"\n";
    std::string redisBytes = "CLIENT REPLY OFF\r\n";
    for (size_t i = 0; i < kCommands; ++i) {
        const std::string position = "D" + std::to_string(1 + i % 16);
        std::string line;
        if (i % 2 == 0)
            line = "vf:SetLayoutSource \"VidframeMain\" \"" + position +
                   "\" \"127.0.0.21\" 554 8000 37777 \"operator\" \"secret\" \"Lobby North\" " +
                   std::to_string(i % 64) + " \"main\" \"tcp\" \"\"\n";
        else
            line = "vf:PlaySeek \"VidframeMain\" \"" + position + "\" " + std::to_string(i) +
                   " 0 \"Backward\" \"\" \"\" \"\"\n";
        bytes += line;
        redisBytes += redisSet("VidframeMain:" + position, line.size());
    }
    bytes += "vf:SetEvent \"VidframeMain\" \"LayoutChange\" \"bench\"\n";
    redisBytes += "CLIENT REPLY ON\r\n";

    Station station;
    BarePeer sink({SD_LINE_SINK_PROGRAM});
    std::optional<Redis> redis;
    if (Redis::installed())
        redis.emplace();
    else
        std::printf("spread station ingest vs redis: left out, no /usr/bin/redis-server "
                    "(scripts/setup.sh bench)\n");
    // Each repetition feeds the three in turn, so the machine's moods weigh
    // on each alike.
    Pairs vsSink;
    Pairs vsRedis;
    for (size_t r = 0; r < kRepetitions; ++r) {
        const double stationSeconds = feedSeconds(station.port(), bytes, "OnDisplayEvent", false);
        vsSink.a.push_back(feedSeconds(sink.port(), bytes, "done", true));
        vsSink.b.push_back(stationSeconds);
        if (redis) {
            vsRedis.a.push_back(feedSeconds(redis->port(), redisBytes, "+OK", false));
            vsRedis.b.push_back(stationSeconds);
        }
    }
    auto rate = [](const std::vector<double>& seconds) {
        return kCommands / median(seconds) / 1e6;
    };
    char detail[160];
    if (redis) {
        std::snprintf(detail, sizeof detail, "(station %.2fM lines/s, redis %.2fM lines/s)",
                      rate(vsRedis.b), rate(vsRedis.a));
        reportRatio("station ingest vs redis", vsRedis, detail);
    }
    std::snprintf(detail, sizeof detail, "(station %.2fM lines/s, raw sink %.1fM lines/s)",
                  rate(vsSink.b), rate(vsSink.a));
    reportRatio("station ingest vs raw line sink", vsSink, detail);
}

// Reads from fd until a line feed; false when the connection ends first.
bool readOneLine(int fd) {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        if (std::memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr)
            return true;
    }
}

// A line through two relay processes and back to this one: into the first
// relay, on to the second, then to a listener of this process.
class Relay {
public:
    Relay()
        : listener_(listenQuietly()), second_({SD_LINE_RELAY_PROGRAM, std::to_string(port_)}),
          first_({SD_LINE_RELAY_PROGRAM, std::to_string(second_.port())}), client_(first_.port()) {
        // A first line shows the path is through.
        client_.send("\n");
        end_ = ::accept(listener_, nullptr, nullptr);
        if (end_ < 0 || !readOneLine(end_))
            throw std::runtime_error("the relay did not connect through");
    }
    ~Relay() {
        client_.close();
        ::close(end_);
        ::close(listener_);
    }
    // Seconds from sending the line to its arrival at the far end.
    double sample(const std::string& line) {
        const auto start = Clock::now();
        if (!client_.send(line) || !readOneLine(end_))
            throw std::runtime_error("the relay dropped a line");
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    int listenQuietly() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        return fd;
    }

    uint16_t port_ = 0;
    int listener_;
    BarePeer second_;
    BarePeer first_;
    LoopbackClient client_;
    int end_ = -1;
};

double percentile99(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void measureControlLatency() {
    // 20,000 samples a side in all, in repetitions that take turns.
    constexpr size_t kRepetitions = 10;
    constexpr size_t kSamples = 2000;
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
    const std::string probe = "sd:SetPatternOfActiveMonitor \"Lat\" \"Quad\"\n";
    Relay relay;
    auto relaySample = [&] { return relay.sample(probe); };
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
        ping.send(probe);
        if (!ping.readLine(5s))
            throw std::runtime_error("no echo");
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Warm every path, then the repetitions; each side's p99 is taken over
    // all its samples, the spread over the repetitions' own p99s.
    for (size_t i = 0; i < 200; ++i) {
        controlSample();
        relaySample();
        pingSample();
    }
    std::vector<double> all[3];
    Pairs vsRelay;
    Pairs vsPing;
    for (size_t r = 0; r < kRepetitions; ++r) {
        const std::function<double()> sides[3] = {controlSample, relaySample, pingSample};
        double p99[3];
        for (size_t side = 0; side < 3; ++side) {
            std::vector<double> samples;
            for (size_t i = 0; i < kSamples; ++i)
                samples.push_back(sides[side]());
            all[side].insert(all[side].end(), samples.begin(), samples.end());
            p99[side] = percentile99(std::move(samples));
        }
        vsRelay.a.push_back(p99[0]);
        vsRelay.b.push_back(p99[1]);
        vsPing.a.push_back(p99[0]);
        vsPing.b.push_back(p99[2]);
    }
    const double control = percentile99(all[0]);
    const double relayed = percentile99(all[1]);
    const double echoed = percentile99(all[2]);
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "(p99 of %zu samples a side: control %.0f us, relay %.0f us; medians %.0f and "
                  "%.0f us)",
                  all[0].size(), control * 1e6, relayed * 1e6, median(all[0]) * 1e6,
                  median(all[1]) * 1e6);
    printSpread("control to station p99 vs 3-hop relay", vsRelay.ratioSpread(), detail);
    printFigure("control to station p99 vs 3-hop relay", control / relayed);
    std::snprintf(detail, sizeof detail, "(p99 control %.0f us, raw ping-pong %.0f us)",
                  control * 1e6, echoed * 1e6);
    printSpread("control to station p99 vs raw ping-pong", vsPing.ratioSpread(), detail);
    printFigure("control to station p99 vs raw ping-pong", control / echoed);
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
