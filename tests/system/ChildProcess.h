// A program started by a test: its standard output read line by line with a
// bound, its standard error kept in a file, and the process stopped when the
// object goes (SIGTERM, then SIGKILL).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kx::systemtest {

class ChildProcess {
public:
    // env: extra "NAME=value" entries on top of the test's environment.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or null when none comes in time or
    // the output ends.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Everything on standard output until it ends or the time is up.
    std::string readAll(std::chrono::milliseconds timeout);
    void signal(int number);
    pid_t pid() const { return pid_; }
    // The exit code (128 + signal for a killed process), or null while it runs
    // past the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // What the process wrote on standard error so far.
    std::string errorOutput() const;

private:
    struct Handles; // Boost.Process's child and pipe, kept out of this header
    // Reads what standard output has by the deadline; false when nothing came.
    bool fill(std::chrono::steady_clock::time_point deadline);

    std::unique_ptr<Handles> handles_;
    pid_t pid_ = -1;
    std::string pending_;
    std::string errorFile_;
    std::optional<int> exitCode_;
};

} // namespace kx::systemtest
