// Starting and asking a station process.
#include "StationProcess.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "LoopbackClient.h"

namespace kx::systemtest {
namespace {

// A free loopback port below the kernel's ephemeral range. Tests kill
// stations and start them again on the same port; a port from the ephemeral
// range may meanwhile become the local port of any outbound connection on the
// machine (the suite runs in parallel), and the restart would fail.
uint16_t freePortBelowEphemeralRange() {
    int low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    const int first = 10000;
    if (low <= first + 1000)
        return 0; // no room below it: let the station pick
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(first, low - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<uint16_t>(pick(random));
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        if (probe < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (free)
            return port;
    }
    return 0;
}

} // namespace

StationProcess::StationProcess(std::string token, uint16_t port,
                               const std::vector<std::string>& extraArgs)
    : token_(std::move(token)) {
    // A picked port may be taken between the probe and the station's bind:
    // then another one is picked (a few times at most).
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const uint16_t listenPort = port != 0 ? port : freePortBelowEphemeralRange();
        std::vector<std::string> argv{SD_STATION_PROGRAM, "--listen",
                                      "127.0.0.1:" + std::to_string(listenPort)};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        // The token goes by the environment, off the process list.
        process_ = std::make_unique<ChildProcess>(
            argv, std::vector<std::string>{"VIDFRAME_STATION_TOKEN=" + token_});
        const auto line = process_->readLine(std::chrono::seconds(10));
        const std::string prefix = "listening 127.0.0.1:";
        if (line && line->rfind(prefix, 0) == 0)
            port_ = static_cast<uint16_t>(std::stoi(line->substr(prefix.size())));
        if (port != 0)
            break;
    }
}

nlohmann::json StationProcess::state() const {
    const auto line = queryStationState(port_, token_);
    if (!line)
        return nullptr;
    return nlohmann::json::parse(*line, nullptr, false);
}

nlohmann::json StationProcess::mainSet() const {
    const nlohmann::json report = state();
    if (!report.is_object() || !report["patternSets"].contains("VidframeMain"))
        return nullptr;
    return report["patternSets"]["VidframeMain"];
}

void StationProcess::kill() {
    process_->signal(SIGKILL);
    process_->wait(std::chrono::seconds(5));
}

} // namespace kx::systemtest
