// A vidframe-station process started by a test, and its state as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"

namespace kx::systemtest {

class StationProcess {
public:
    // port 0: a free port (one a restart can take again). Waits (bounded) for its "listening" line;
    // isUp() tells whether it came. extraArgs go on its command line.
    explicit StationProcess(std::string token, uint16_t port = 0,
                            const std::vector<std::string>& extraArgs = {});

    uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    bool isUp() const { return port_ != 0; }
    // The station's report; null JSON when it does not answer.
    nlohmann::json state() const;
    // The pattern set "VidframeMain" of the report (null JSON when absent).
    nlohmann::json mainSet() const;
    // Kills it at once (SIGKILL), as a crash would.
    void kill();
    // Sends it a signal (SIGSTOP freezes it with its sockets open).
    void signal(int number) { process_->signal(number); }
    std::string errorOutput() const { return process_->errorOutput(); }

private:
    std::string token_;
    uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace kx::systemtest
