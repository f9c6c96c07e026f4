// Programs started with Boost.Process; standard output comes through a pipe
// that is polled, so that every read has a bound (Boost's streams would
// block), and the exit status is taken with waitpid for the same reason.
#include "ChildProcess.h"

#include "PollDeadline.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/process.hpp>

namespace kx::systemtest {

namespace bp = boost::process;

struct ChildProcess::Handles {
    bp::pipe out;
    bp::child child;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env) {
    char pattern[] = "/tmp/sd-system-test-stderr-XXXXXX";
    const int errorFd = mkstemp(pattern);
    if (errorFd < 0)
        throw std::runtime_error("mkstemp failed");
    close(errorFd);
    errorFile_ = pattern;

    // Extra variables go through env(1), which sets them and execs the
    // program in the same process: Boost 1.74's environment lookup reads
    // past entries shorter than the name it looks for (AddressSanitizer
    // reports it), so its environment type is not used.
    std::string exe = argv.front();
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    if (!env.empty()) {
        // env -- NAME=value... PROGRAM ARGS...
        args.insert(args.begin(), exe);
        args.insert(args.begin(), env.begin(), env.end());
        args.insert(args.begin(), "--");
        exe = "/usr/bin/env";
    }
    handles_ = std::make_unique<Handles>();
    handles_->child = bp::child(bp::exe = exe, bp::args = args, bp::std_out > handles_->out,
                                bp::std_err > errorFile_, bp::std_in < bp::null);
    // Boost closed the parent's end of the pipe: the output ends with the child's.
    pid_ = handles_->child.id();
}

ChildProcess::~ChildProcess() {
    if (!exitCode_) {
        signal(SIGTERM);
        if (!wait(std::chrono::seconds(5))) {
            signal(SIGKILL);
            wait(std::chrono::seconds(5));
        }
    }
    // The exit status was collected here, not by Boost.
    handles_->child.detach();
    unlink(errorFile_.c_str());
}

bool ChildProcess::fill(Clock::time_point deadline) {
    pollfd p{handles_->out.native_source(), POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = read(handles_->out.native_source(), buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            return line;
        }
        if (!fill(deadline))
            return std::nullopt;
    }
}

std::string ChildProcess::readAll(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (fill(deadline)) {
    }
    std::string all;
    all.swap(pending_);
    return all;
}

void ChildProcess::signal(int number) {
    if (!exitCode_)
        kill(pid_, number);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!exitCode_) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

std::string ChildProcess::errorOutput() const {
    std::ifstream in(errorFile_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace kx::systemtest
