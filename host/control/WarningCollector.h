// Collects what is logged at WARN or above while a control command is handled,
// so the control port can hand it back to the client who sent the command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <log4cplus/appender.h>

namespace kx::host {

// Attached to the logger "Korvane" (every logger of the system is below it)
// for the collector's lifetime; lines go to the other appenders as before.
// Collects only between start() and take(). One thread: the loop's.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    struct Collected {
        // Each one line (control bytes escaped, cut when long).
        std::vector<std::string> lines;
        // The first line of the shell telling that a service refused a
        // command routed to it, if any.
        std::optional<std::string> refusal;
    };

    void start();
    // What was logged since start(); collecting stops.
    Collected take();

private:
    log4cplus::SharedAppenderPtr appender_;
};

} // namespace kx::host
