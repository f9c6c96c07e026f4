// What every program's command line promises: --version names the program
// and the project's version, --help lists the exit codes, and every
// command-line error CLI11 finds ends with exit code 2 (never CLI11's own).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct Finished {
    int code;
    // Standard output followed by standard error, so a case need not say which stream carries its
    // text.
    std::string output;
};

Finished runProgram(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    // Reading to the end before waiting keeps the pipe drained, so a program with much to print
    // cannot block on a full pipe and miss its exit.
    std::string output = child.readAll(10s);
    const std::optional<int> code = child.wait(10s);
    // A program still running after both bounds yields -1, and one killed by a signal yields 128
    // plus its number, such as 139 for signal 11. Neither matches an expected code below.
    return {code.value_or(-1), output + child.errorOutput()};
}

TEST(CommandLine, VersionHelpAndUsageErrorsOfEveryProgram) {
    struct Case {
        std::vector<std::string> argv;
        int code;
        // A part of the output that must appear, not the whole of it.
        const char* says;
    };
    const Case cases[] = {
        {{SD_HOST_PROGRAM, "--version"}, 0, "screendeck-host " SD_PROJECT_VERSION},
        {{SD_STATION_PROGRAM, "--version"}, 0, "vidframe-station " SD_PROJECT_VERSION},
        {{SD_HOST_PROGRAM, "--help"}, 0, "2  bad usage or configuration"},
        {{SD_HOST_PROGRAM, "run", "--help"}, 0, "1  failed at run time"},
        {{SD_STATION_PROGRAM, "--help"}, 0, "2  bad usage or configuration"},
        {{SD_HOST_PROGRAM}, 2, "A subcommand is required"},
        {{SD_HOST_PROGRAM, "run"}, 2, "--config is required"},
        {{SD_HOST_PROGRAM, "demo", "--control-port", "x"}, 2, "--control-port"},
        {{SD_STATION_PROGRAM, "--bogus"}, 2, "--bogus"},
        {{SD_STATION_PROGRAM, "--listen", "nowhere"}, 2, "is not HOST:PORT"},
        {{SD_STATION_PROGRAM, "--log-level", "LOUD"}, 2, "unknown log level LOUD"},
        {{SD_HOST_PROGRAM, "drop", "Gate.LayoutD1", "NoSuchDrop"}, 2, "no drop kind NoSuchDrop"},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the first argument, or with the program's path when it is run
        // bare.
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : c.argv[0]);
        const Finished run = runProgram(c.argv);
        EXPECT_EQ(run.code, c.code);
        EXPECT_THAT(run.output, HasSubstr(c.says));
    }
}

} // namespace
} // namespace kx::systemtest
