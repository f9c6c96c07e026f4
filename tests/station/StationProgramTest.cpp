// The vidframe-station program as tests and scripts use it: it prints the
// bound port, takes pins with its token, reports its state and stops on
// SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../net/LoopTestSupport.h"

namespace kx::station {
namespace {

using namespace std::chrono_literals;

// The program with its standard output on a pipe; killed if still running.
class RunningStation {
public:
    explicit RunningStation(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VIDFRAME_STATION_PROGRAM));
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        stdout_ = out[0];
    }
    ~RunningStation() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0)
            close(stdout_);
    }
    RunningStation(const RunningStation&) = delete;
    RunningStation& operator=(const RunningStation&) = delete;

    // The first line of standard output, within 5 s.
    std::optional<std::string> firstLine() {
        std::string line;
        pollfd watch{stdout_, POLLIN, 0};
        while (line.find('\n') == std::string::npos) {
            if (poll(&watch, 1, 5000) != 1)
                return std::nullopt;
            char chunk[256];
            const ssize_t count = read(stdout_, chunk, sizeof chunk);
            if (count <= 0)
                return std::nullopt;
            line.append(chunk, static_cast<size_t>(count));
        }
        return line.substr(0, line.find('\n'));
    }

    // Sends SIGTERM and waits up to 5 s; the exit status, or -1.
    int terminate() {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    bool exited_ = false;
};

TEST(StationProgram, ListensTakesPinsAndStopsOnTerm) {
    RunningStation program(
        {"--listen", "127.0.0.1:0", "--token", "prog-token", "--log-level", "error"});
    const auto first = program.firstLine();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->rfind("listening 127.0.0.1:", 0), 0u) << *first;
    const auto port = static_cast<uint16_t>(std::stoi(first->substr(first->rfind(':') + 1)));

    boost::asio::io_context io;
    test::RawClient pad(io, port);
    pad.writeLine(R"(@open "PinCtrl" "prog-token" "" "")");
    EXPECT_EQ(pad.readLine(5000ms), "@ok");
    pad.writeLine(R"(vf:SetEvent "VidframeMain" "LayoutChange" "Gate.LayoutChange")");
    EXPECT_EQ(pad.readLine(5000ms), R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");

    test::RawClient asker(io, port);
    asker.writeLine(R"(@state "prog-token")");
    const auto report = asker.readLine(5000ms);
    ASSERT_TRUE(report);
    EXPECT_EQ(nlohmann::json::parse(*report)["pads"], 1);

    EXPECT_EQ(program.terminate(), 0);
}

TEST(StationProgram, RefusesAListenAddressThatIsNotHostPort) {
    RunningStation program({"--listen", "nowhere"});
    EXPECT_EQ(program.firstLine(), std::nullopt);
    EXPECT_EQ(program.terminate(), 2);
}

} // namespace
} // namespace kx::station
