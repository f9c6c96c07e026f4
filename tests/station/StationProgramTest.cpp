// The vidframe-station program as tests and scripts use it: it prints the
// bound port (and its wall page's address), takes pins with its token,
// reports its state and stops on SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../net/LoopTestSupport.h"
#include "station/video/VideoBuild.h"
#include "support/WebTestClient.h"

namespace kx::station {
namespace {

using namespace std::chrono_literals;

// The program with its standard output on a pipe; killed if still running.
class RunningStation {
public:
    // If pipe() fails, pid_ and stdout_ keep their -1, which the destructor reads as nothing to
    // kill and nothing to close.
    explicit RunningStation(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only standard output goes into the pipe. Standard error stays that of the test run,
            // so messages there never reach nextLine().
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VIDFRAME_STATION_PROGRAM));
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            // execv() finds the end of the argument list by this null pointer.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv() fails. _exit() leaves out the exit handlers and buffered
            // output copied from the test process, and 127 differs from the statuses 0 and 2 the
            // tests expect.
            _exit(127);
        }
        // The parent has to give up its own write end. While it stayed open, read() would not
        // report end of file after the program exits, and nextLine() would sit out its whole poll
        // timeout.
        close(out[1]);
        stdout_ = out[0];
    }
    ~RunningStation() {
        // Once terminate() has reaped the child, its pid may belong to another process, so it must
        // not be signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0)
            close(stdout_);
    }
    RunningStation(const RunningStation&) = delete;
    RunningStation& operator=(const RunningStation&) = delete;

    // The next line of standard output, within 5 s.
    std::optional<std::string> nextLine() {
        pollfd watch{stdout_, POLLIN, 0};
        while (output_.find('\n') == std::string::npos) {
            // poll() also returns 1 when the program has closed its end, so an exited program
            // leads to a read() of 0 bytes and a prompt nullopt instead of a timeout.
            if (poll(&watch, 1, 5000) != 1)
                return std::nullopt;
            char chunk[256];
            const ssize_t count = read(stdout_, chunk, sizeof chunk);
            if (count <= 0)
                return std::nullopt;
            // One read may bring several lines or a piece of one. Whatever follows the first line
            // break stays in output_ for the next call.
            output_.append(chunk, static_cast<size_t>(count));
        }
        const size_t end = output_.find('\n');
        std::string line = output_.substr(0, end);
        output_.erase(0, end + 1);
        return line;
    }

    // Sends SIGTERM and waits up to 5 s; the exit status, or -1.
    int terminate() {
        kill(pid_, SIGTERM);
        // 500 rounds of 10 ms make the 5 s. WNOHANG returns 0 while the child still runs, so the
        // loop keeps polling.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by a signal gives -1, so a program that SIGTERM simply kills cannot pass
                // for one that shut down with status 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        // exited_ stays false here, which leaves the destructor to kill and reap the program.
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string output_; // read and not yet handed out
    bool exited_ = false;
};

TEST(StationProgram, ListensTakesPinsAndStopsOnTerm) {
    RunningStation program(
        {"--listen", "127.0.0.1:0", "--token", "prog-token", "--log-level", "error"});
    // Port 0 lets the system choose a free port, so the test has to read this line before it can
    // connect.
    const auto first = program.nextLine();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->rfind("listening 127.0.0.1:", 0), 0u) << *first;
    const auto port = static_cast<uint16_t>(std::stoi(first->substr(first->rfind(':') + 1)));

    boost::asio::io_context io;
    test::RawClient pad(io, port);
    pad.writeLine(R"(@open "PinCtrl" "prog-token" "" "")");
    EXPECT_EQ(pad.readLine(5000ms), "@ok");
    pad.writeLine(R"(vf:SetEvent "VidframeMain" "LayoutChange" "Gate.LayoutChange")");
    // Nobody has set a layout yet, so the 2x2 shows that subscribing is answered at once with the
    // current layout.
    EXPECT_EQ(pad.readLine(5000ms), R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");

    test::RawClient asker(io, port);
    asker.writeLine(R"(@state "prog-token")");
    const auto report = asker.readLine(5000ms);
    ASSERT_TRUE(report);
    // The asker never sent @open, and the count of 1 shows that its connection is not taken for a
    // pad.
    EXPECT_EQ(nlohmann::json::parse(*report)["pads"], 1);

    EXPECT_EQ(program.terminate(), 0);
}

uint16_t portOf(const std::string& address) {
    return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

TEST(StationProgram, ServesItsWallWithTheTokenOfItsFile) {
    const auto tokenFile = std::filesystem::temp_directory_path() /
                           ("station-wall-token-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts. The line end is there to show that it does not become part of the token.
    std::ofstream(tokenFile) << "file-token-42\r\n";
    RunningStation program({"--listen", "127.0.0.1:0", "--web", "127.0.0.1:0", "--web-token-file",
                            tokenFile.string(), "--name", "Gate", "--log-level", "error"});
    ASSERT_TRUE(program.nextLine());
    const auto wall = program.nextLine();
    // The file goes before the assertions that could leave the test early.
    std::filesystem::remove(tokenFile);
    ASSERT_TRUE(wall);
    ASSERT_EQ(wall->rfind("wall Gate: http://127.0.0.1:", 0), 0u) << *wall;
    const std::string suffix = "/wall/#token=file-token-42";
    ASSERT_TRUE(wall->ends_with(suffix)) << *wall;
    const uint16_t port = portOf(wall->substr(0, wall->size() - suffix.size()));

    test::WebTestClient client(port);
    EXPECT_EQ(client.request("/wall/state").result_int(), 403u);
    const auto answer = client.request("/wall/state?token=file-token-42");
    ASSERT_EQ(answer.result_int(), 200u);
    EXPECT_EQ(nlohmann::json::parse(answer.body())["station"], "Gate");
    EXPECT_EQ(program.terminate(), 0);
}

TEST(StationProgram, RefusesAddressesThatAreNotHostPort) {
    for (const char* option : {"--listen", "--web"}) {
        // The first has no port, the others have ports above and below the range 0 to 65535.
        for (const char* address : {"nowhere", "127.0.0.1:70000", "127.0.0.1:-1"}) {
            SCOPED_TRACE(std::string(option) + " " + address);
            RunningStation program({option, address});
            EXPECT_EQ(program.nextLine(), std::nullopt);
            EXPECT_EQ(program.terminate(), 2);
        }
    }
}

// A build without video says so when asked for it (on standard error) and
// starts nothing.
TEST(StationProgram, RefusesVideoInABuildWithout) {
    if (video::kBuiltWithVideo)
        GTEST_SKIP() << "this build plays video";
    RunningStation program({"--video"});
    EXPECT_EQ(program.nextLine(), std::nullopt);
    EXPECT_EQ(program.terminate(), 2);
}

} // namespace
} // namespace kx::station
