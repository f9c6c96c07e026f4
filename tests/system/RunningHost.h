// screendeck-host `run` as a test starts it: the standard host with a
// control port on a free loopback port, and clients past its token check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LoopbackClient.h"

namespace kx::systemtest {

// A file with the given text, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& text);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class RunningHost {
public:
    // Web: the web widget service, with the console on a free port; it prints
    // "pad <name>: <address>" for each pad made.
    enum class Widgets { Headless, Web };
    explicit RunningHost(Widgets widgets = Widgets::Headless);
    // Starts the host with the control token (by the environment) and the
    // extra arguments; false when it prints no control port line in time.
    bool start(const std::string& token, const std::vector<std::string>& extraArgs = {});

    uint16_t port() const { return port_; }
    ChildProcess& process() { return *process_; }
    // A connection that presented the token and got @ok (the test fails otherwise).
    std::unique_ptr<LoopbackClient> open();

private:
    TempFile config_;
    std::string token_;
    std::unique_ptr<ChildProcess> process_;
    uint16_t port_ = 0;
};

} // namespace kx::systemtest
