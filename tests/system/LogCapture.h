// Collects the log lines of the test's process while it lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <log4cplus/appender.h>

namespace kx::systemtest {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    // "LEVEL logger - message" of every line so far.
    std::vector<std::string> lines() const;
    bool contains(const std::string& level, const std::string& text) const;

private:
    log4cplus::SharedAppenderPtr appender_;
};

} // namespace kx::systemtest
