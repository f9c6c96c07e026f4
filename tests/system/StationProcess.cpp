// Starting and asking a station process.
#include "StationProcess.h"

#include <signal.h>

#include "LoopbackClient.h"

namespace kx::systemtest {

StationProcess::StationProcess(std::string token, uint16_t port,
                               const std::vector<std::string>& extraArgs)
    : token_(std::move(token)) {
    std::vector<std::string> argv{SD_STATION_PROGRAM, "--listen",
                                  "127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // The token goes by the environment, off the process list.
    process_ = std::make_unique<ChildProcess>(
        argv, std::vector<std::string>{"VIDFRAME_STATION_TOKEN=" + token_});
    const auto line = process_->readLine(std::chrono::seconds(10));
    const std::string prefix = "listening 127.0.0.1:";
    if (line && line->rfind(prefix, 0) == 0)
        port_ = static_cast<uint16_t>(std::stoi(line->substr(prefix.size())));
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
