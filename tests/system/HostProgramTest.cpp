// The screendeck-host program as a user runs it: `run` with a control port
// fed bad input, `run` with bad configurations, and `demo` with the sample
// operator session.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LoopbackClient.h"
#include "RunningHost.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;

// Starts the host program as a child process and judges it from outside: by its answers on the
// control port, its exit codes and its output. The fixture gives its tests a running host and
// connections already past the token check, while the other tests start the program with arguments
// of their own. Several tests walk a table of cases in one loop, where SCOPED_TRACE names the row
// that failed. A known password and a known token are put into the input so that replies and logs
// can be searched for them afterwards.
constexpr const char* kHostControlToken = "ctl-0123456789abcdef";
// Sent as a password in several commands; a reply or a log that repeats it fails the test.
constexpr const char* kSecret = "hunter2-pw";

// gtest builds a new fixture for each test, so each one has its own host, and settings changed by
// one test do not reach the next.
class ControlPortOfRun : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so a body can rely on host_ and
    // port_ being set.
    void SetUp() override {
        ASSERT_TRUE(run_.start(kHostControlToken, {"--log-level", "DEBUG"}))
            << run_.process().errorOutput();
        host_ = &run_.process();
        port_ = run_.port();
    }

    // A connection past the token check.
    std::unique_ptr<LoopbackClient> open() { return run_.open(); }

    RunningHost run_;
    // Points into run_ and is not owned; it is valid as long as the fixture.
    ChildProcess* host_ = nullptr;
    uint16_t port_ = 0;
};

// Sends all rows over one connection in table order, so a row that fails must leave the connection
// fit for the next one. A row takes one answer line from the stream, and one @warn line before it
// where warn is set. A surplus line would be read as the next row's answer.
TEST_F(ControlPortOfRun, AnswersEveryCommandAndStaysOpenAfterOneThatFails) {
    const struct {
        std::string line;
        const char* warn;   // a part of the one @warn line before the answer, or null for none
        const char* answer; // a part of the answer
        const char* why;
    } cases[] = {
        {"sd:SetConfigInt \"default_live_port\" 7001", nullptr, "@ok", "a command applied"},
        {"# a note to myself", nullptr, "@ok", "a comment"},
        {"sd:NoSuchCommand 1", nullptr, "@error \"sd.Ctrl: unknown command sd:NoSuchCommand",
         "an unknown command"},
        {"sd:SetConfigInt \"default_live_port\" \"x\"", nullptr, "does not decode",
         "wrong token kind"},
        {"sd:SetPatternOfActiveMonitor \"Gate\" \"Pair\" \"extra\" 7", nullptr,
         "2 tokens after the last argument", "tokens beyond the arguments"},
        {std::string("sd:SetConfigStr \"default_password\" \"") + kSecret, nullptr,
         "malformed command", "an unterminated text holding a password"},
        {"sd:AddMonitorInfo \"NoPad\" \"h\" 1 \"\" \"\" \"n\"", "Undefined ScreenDeck:NoPad",
         "failed: assertion", "the module logs why it refuses"},
        {std::string("sd:AddChannel \"NoPad\" \"CamA\" \"127.0.0.9\" 554 8554 9000 \"viewer\" \"") +
             kSecret + "\" \"Gate\" 3 \"\" \"\" \"\"",
         "Undefined ScreenDeck:NoPad", "failed: assertion", "a refused command holding a password"},
        {"@open \"Ctrl\" \"x\" \"\" \"\"", nullptr, "@error", "a link line after @open"},
        {"sd:AddScreenDeckWindow \"" + std::string(1000000, 'n') + "\" 0 0 640 480 \"H\" \"\"",
         nullptr, "a name of 1000000 bytes, over the limit of 256", "a pad name of about 1 MB"},
        {"sd:AddScreenDeckWindow \"PortPad\" 0 0 640 480 \"H\" \"\"", nullptr, "@ok",
         "a pad for the next one"},
        {"sd:AddMonitorInfo \"PortPad\" \"127.0.0.1\" 70000 \"\" \"\" \"Far\"", nullptr,
         "port 70000 is outside 1-65535", "a port the socket service refuses"},
        {"sd:SetConfigStr \"default_user_name\" \"viewer\"", nullptr, "@ok",
         "and the next one works"},
    };
    auto client = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A blank line is no command and gets no answer.
        client->send("\n" + c.line + "\n");
        // If the blank line were answered, this would read that answer in place of the command's.
        auto reply = client->readLine(5s);
        ASSERT_TRUE(reply.has_value());
        if (c.warn != nullptr) {
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(reply->rfind("@warn \"", 0), 0u) << *reply;
            EXPECT_NE(reply->find(c.warn), std::string::npos) << *reply;
            EXPECT_EQ(reply->find(kSecret), std::string::npos) << *reply;
            // The warning came first; the answer proper is the next line.
            reply = client->readLine(5s);
            ASSERT_TRUE(reply.has_value());
        }
        EXPECT_NE(reply->find(c.answer), std::string::npos) << *reply;
        EXPECT_EQ(reply->find(kSecret), std::string::npos) << *reply;
    }
    // False means that the connection was still open after the full 100 ms, even after all the
    // refused rows.
    EXPECT_FALSE(client->closedByPeer(100ms));
}

// The pad's name holds quotes, which travel escaped: the wire carries "Pad \"9\"", and @names must
// give it back in the same form. Five lines are expected: an @ok for each of the two commands, two
// @name lines, and the @ok that ends the list.
TEST_F(ControlPortOfRun, TellsTheNamesItWasGiven) {
    auto client = open();
    client->send("sd:AddScreenDeckWindow \"Pad \\\"9\\\"\" 0 0 640 480 \"H\" \"\"\n"
                 "sd:AddPattern \"Pad \\\"9\\\"\" \"Pair\" \"Two\" \"2x2\" \"\" \"CamA\"\n"
                 "@names\n");
    std::vector<std::string> lines;
    // readLine gives null on a timeout or a closed connection, so missing lines end the loop and
    // show up in the comparison below.
    while (auto line = client->readLine(5s)) {
        // Warnings may come between the answers and are not counted among the five.
        if (line->rfind("@warn", 0) == 0)
            continue;
        lines.push_back(*line);
        // Without this stop the loop would wait out one more 5 s timeout.
        if (lines.size() == 5)
            break;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"@ok", "@ok", R"(@name "pad" "Pad \"9\"")",
                                               R"(@name "pattern" "Pair")", "@ok"}));
}

// Each row gets a connection of its own, since each must end in an @error line and a close. Rows
// with an opening fail at the handshake; the others pass it, have one good command answered and
// then send the faulty bytes.
TEST_F(ControlPortOfRun, RefusalsAndFramingFaultsAreAnsweredThenClosed) {
    // The explicit lengths 25 and 7 keep the NUL bytes in the text: a std::string made from a bare
    // literal would stop at the first one.
    const struct {
        const char* why;
        std::string opening; // empty: a proper @open
        std::string bytes;
    } cases[] = {
        {"wrong token", "@open \"Ctrl\" \"guess\" \"\" \"\"\n", ""},
        {"command before @open", "sd:SetConfigInt \"default_live_port\" 1\n", ""},
        {"an over-long @open", "@open \"Ctrl\" \"" + std::string(2000, 't') + "\" \"\" \"\"\n", ""},
        {"a control byte", "", "sd:SetConfigStr \"a\" \"\x01\"\n"},
        {"a NUL byte", "", std::string("sd:SetConfigStr \"a\0\" \"b\"\n", 25)},
        {"a byte above 0x7e", "", "sd:SetConfigStr \"caf\xc3\xa9\" \"b\"\n"},
        {"binary garbage", "", std::string("\x16\x03\x01\x02\x00\xff\xfe", 7)},
        {"a line over 1 MiB", "", "sd:SetConfigStr \"a\" \"" + std::string(1 << 20, 'a') + "\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<LoopbackClient> client;
        if (c.opening.empty()) {
            client = open();
            // The answer to the good command goes out before the @error.
            client->send("sd:SetConfigInt \"default_live_port\" 7001\n" + c.bytes);
            EXPECT_EQ(client->readLine(5s), "@ok");
        } else {
            // Connects directly, because open() would already have sent the right token.
            client = std::make_unique<LoopbackClient>(port_);
            client->send(c.opening);
        }
        const auto reply = client->readLine(5s);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->rfind("@error ", 0), 0u) << *reply;
        EXPECT_TRUE(client->closedByPeer(5s));
    }

    // A peer gone mid-line leaves nothing behind.
    {
        // The block destroys the client at its end, which closes the socket before a line feed was
        // ever sent.
        auto client = open();
        client->send("sd:SetConfigStr \"default_pass");
    }

    // The host carries on, and a password given in a command never reaches the log.
    auto client = open();
    client->send(std::string("sd:SetConfigStr \"default_password\" \"") + kSecret + "\"\n");
    EXPECT_EQ(client->readLine(5s), "@ok");

    // The host is ended before its log is searched, so that what it logs while stopping is covered
    // too.
    host_->signal(SIGTERM);
    EXPECT_EQ(host_->wait(10s), 0);
    const std::string log = host_->errorOutput();
    // Shows that the log has content; on an empty log the two searches below would pass without
    // proving anything.
    EXPECT_NE(log.find("ERROR"), std::string::npos);
    EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
    EXPECT_EQ(log.find(kHostControlToken), std::string::npos) << log;
}

// Feeds a session file to the `control` client and checks what it prints. The client must go on
// after refused commands, answer the blank line with nothing, and still report the refusals at the
// end through exit code 1.
TEST_F(ControlPortOfRun, ControlClientSendsEachLineAndPrintsItsAnswer) {
    TempFile session("sd:SetConfigInt \"default_live_port\" 7001\n"
                     "\n"
                     "sd:NoSuchCommand 1\n"
                     "sd:SetConfigStr \"default_user_name\" \"caf\xc3\xa9\"\n"
                     "sd:AddMonitorInfo \"NoPad\" \"h\" 1 \"\" \"\" \"n\"\n"
                     "sd:SetConfigStr \"default_user_name\" \"viewer\"\n"
                     "help\n"
                     " exit \n"
                     "sd:NoSuchCommand 2\n");
    TempFile tokenFile(std::string(kHostControlToken) + "\n");
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    // The shell is needed only for the input redirection: $0 is the program, $1 the address, $2
    // the token file and $3 the session. With exec the client replaces the shell, so the exit code
    // waited for is the client's own.
    ChildProcess client({"/bin/sh", "-c",
                         std::string("exec \"$0\" control \"$1\" --token-file \"$2\" < \"$3\""),
                         SD_HOST_PROGRAM, address, tokenFile.path(), session.path()});
    const std::string output = client.readAll(10s);
    EXPECT_EQ(client.wait(10s), 1) << "a command was refused";
    // Compares everything before the first warning, which is the output of the first three
    // commands. Byte 41 counts from one: 15 for the command, 1 for the space, 19 for the quoted
    // setting name, 1 for the next space, then the quote and "caf" up to 40, so the first byte of
    // the accented letter is 41.
    EXPECT_EQ(output.substr(0, output.find("warning")),
              "ok\n"
              "error: sd.Ctrl: unknown command sd:NoSuchCommand\n"
              "error: byte 41 of the line is not printable ASCII; inside a text write it as "
              "\\xHH\n");
    // The module's warning has to stand directly before the error of the command that caused it,
    // so both are searched for as one text.
    EXPECT_NE(output.find("warning: sd: getScreenDeckAssert(). Undefined ScreenDeck:NoPad\n"
                          "error: sd.Ctrl: sd:AddMonitorInfo failed: assertion sd"),
              std::string::npos)
        << output;
    // The module's text is kept and the pad it did not find is named.
    EXPECT_NE(output.find("(ScreenDeck\\ScreenDeck:23): no pad \"NoPad\"\nok\n"), std::string::npos)
        << output;
    // help lists the commands from the port's table; nothing after exit is sent.
    EXPECT_NE(output.find("\n  sd:AddMonitorInfo PAD HOST PORT TOKEN ARG2 MONITOR\n"),
              std::string::npos)
        << output;
    // The end of the help text must be the last output, so neither " exit " with its spaces nor
    // the command after it may print anything.
    EXPECT_TRUE(output.ends_with("exit, quit  leave\n")) << output;

    // Without a token, or with a wrong one, it says why and stops.
    ChildProcess tokenless({SD_HOST_PROGRAM, "control", address});
    // Exit code 2 means that no session came about, unlike the 1 above for refused commands within
    // a session.
    EXPECT_EQ(tokenless.wait(10s), 2);
    EXPECT_NE(tokenless.errorOutput().find("SCREENDECK_CONTROL_TOKEN"), std::string::npos);
    ChildProcess wrong({SD_HOST_PROGRAM, "control", address}, {"SCREENDECK_CONTROL_TOKEN=guess"});
    EXPECT_EQ(wrong.wait(10s), 2);
    EXPECT_NE(wrong.errorOutput().find("refused"), std::string::npos) << wrong.errorOutput();
}

// The control port's token is a secret: it comes from a file or the
// environment, the file first, and never from the command line, where every
// local user can read it.
TEST(ControlToken, ComesFromAFileOverTheEnvironmentNeverFromTheCommandLine) {
    TempFile tokenFile("from-file-0123456789\n");
    RunningHost run;
    // Both sources are set at once with different tokens, so the token that opens the port tells
    // which source won.
    ASSERT_TRUE(run.start("from-env-0123456789", {"--control-token-file", tokenFile.path()}))
        << run.process().errorOutput();
    for (const auto& [token, answer] :
         {std::pair{"from-file-0123456789", "@ok"}, {"from-env-0123456789", "@error"}}) {
        LoopbackClient client(run.port());
        client.send("@open \"Ctrl\" \"" + std::string(token) + "\" \"\" \"\"\n");
        const auto line = client.readLine(5s);
        ASSERT_TRUE(line.has_value()) << token;
        // Keeps the first word only: "@ok" has no space and stays whole, while an "@error" line
        // loses its message.
        EXPECT_EQ(line->substr(0, line->find(' ')), answer) << token;
    }

    ChildProcess onCommandLine({SD_HOST_PROGRAM, "demo", "--no-video", "--control-port", "7799",
                                "--control-token", "visible"});
    EXPECT_EQ(onCommandLine.wait(10s), 2);
    // A control port asked for without a token must stop the program, with a message that names
    // the variable to set.
    ChildProcess tokenless({SD_HOST_PROGRAM, "demo", "--no-video", "--control-port", "7799"});
    EXPECT_EQ(tokenless.wait(10s), 2);
    EXPECT_NE(tokenless.errorOutput().find("SCREENDECK_CONTROL_TOKEN"), std::string::npos)
        << tokenless.errorOutput();
}

// Writes each configuration to a temporary file and starts `run` on it. The program must end by
// itself with a nonzero code, and its error output must hold the row's `named` text, so a refusal
// for some other reason does not pass.
TEST(RunConfiguration, BadConfigurationsAreRefusedWithTheReason) {
    const struct {
        const char* why;
        std::string text;
        const char* named; // in the message
    } cases[] = {
        {"unknown key", "[control]\nendpont = \"sd.Ctrl\"\n", "endpont"},
        {"bad wiring kind", "[[connect]]\nfrom = \"a.B\"\nto = \"c.D\"\nvia = \"pipe\"\n", "via"},
        {"control port off loopback",
         "[control]\nendpoint = \"sd.Ctrl\"\nlisten = \"0.0.0.0:7700\"\n", "loopback"},
        {"not TOML", "[[service]\n", "sd-system-test"},
        {"unknown host class",
         "[[service]]\nname = \"x\"\nmodule = \"host\"\nclass = \"NoSuchClass\"\n", "NoSuchClass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TempFile config(c.text);
        ChildProcess host({SD_HOST_PROGRAM, "run", "--config", config.path()});
        const auto code = host.wait(10s);
        // A host that accepted the configuration would keep running and give no exit code within
        // the 10 s. This has to be an ASSERT, because the next check dereferences the code.
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0);
        EXPECT_NE(host.errorOutput().find(c.named), std::string::npos) << host.errorOutput();
    }
}

// `config --config` shows what `run` would run with, the command line's
// part included, and never a token; a configuration run refuses, it refuses.
TEST(ConfigCommand, PrintsTheConfigurationRunWouldRunWith) {
    // Holds a token and a web address on purpose: the first must not be printed, and the second is
    // overridden by --web below.
    TempFile config("[control]\nendpoint = \"sd.Ctrl\"\nlisten = \"127.0.0.1:7700\"\n"
                    "token = \"ctl-secret-0123\"\n[web]\nlisten = \"127.0.0.1:9180\"\n"
                    "users = \"users.toml\"\n");
    ChildProcess shown(
        {SD_HOST_PROGRAM, "config", "--config", config.path(), "--web", "127.0.0.1:9999"});
    const std::string out = shown.readAll(10s);
    EXPECT_EQ(shown.wait(10s), 0) << shown.errorOutput();
    // The parts cover several rules: 9999 from --web takes the place of the file's 9180,
    // max_clients is printed although the file does not set it, and users.toml comes out as a full
    // path. The token is reported only as being set.
    for (const char* part : {"[control]", "listen = \"127.0.0.1:9999\"", "max_clients = 16",
                             "users = \"/tmp/users.toml\"", "# [control] token: set (not shown)"})
        EXPECT_NE(out.find(part), std::string::npos) << part << " in\n" << out;
    // Searching for the beginning of the token also catches one that is printed cut short.
    EXPECT_EQ(out.find("ctl-secret"), std::string::npos) << out;

    TempFile beyond("[control]\nendpoint = \"sd.Ctrl\"\nlisten = \"192.0.2.7:7700\"\n");
    ChildProcess refused({SD_HOST_PROGRAM, "config", "--config", beyond.path()});
    EXPECT_EQ(refused.wait(10s), 2);
    EXPECT_NE(refused.errorOutput().find("beyond loopback without TLS"), std::string::npos);
}

TEST(Demo, BadOperatorSessionIsRefusedBeforeAnythingRuns) {
    const struct {
        const char* why;
        const char* script;
        const char* named;
    } cases[] = {
        {"unknown action", "click Pad1.BtnPt1\nwiggle Pad1.TopBar\n", ":2: unknown action wiggle"},
        {"no such date", "set-date Pad1.SeekDate 2009-3\n", ":1: bad date"},
        {"drop field of another kind", "drop-camera Pad1.LayoutD1 eventTime=x\n",
         "no field eventTime"},
        {"unterminated quote", "drop-alarm Pad1.LayoutD1 eventTime=\"2009\n", "unterminated quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TempFile script(c.script);
        ChildProcess demo({SD_HOST_PROGRAM, "demo", "--script", script.path()});
        EXPECT_EQ(demo.wait(10s), 2);
        EXPECT_NE(demo.errorOutput().find(c.named), std::string::npos) << demo.errorOutput();
        // Refused before the stations start.
        EXPECT_EQ(demo.errorOutput().find("listening"), std::string::npos);
    }
}

// Plays the sample session to its end and looks for parts of the state printed for the stations.
// The expected texts depend on the steps in operator-session.txt, so a change to that file may
// need one here.
TEST(Demo, OperatorSessionEndsWithWhatEachStationShows) {
    ChildProcess demo({SD_HOST_PROGRAM, "demo", "--script",
                       std::string(SD_EXAMPLES_DIR) + "/operator-session.txt"});
    // The output is read before the exit is waited for: a child whose output pipe is full blocks
    // while writing and would not get to its end.
    const std::string out = demo.readAll(60s);
    ASSERT_EQ(demo.wait(10s), 0) << demo.errorOutput();
    // On the first station: the pattern, the dropped camera at D4 with its
    // seek, the absolute seek at D2 and the 3x3 grid.
    EXPECT_NE(out.find("station Lobby"), std::string::npos) << out;
    // The dash stands where the second station's line has the name of its tour.
    EXPECT_NE(out.find("layout 3x3, tour -"), std::string::npos) << out;
    EXPECT_NE(out.find("D4: address=127.0.0.9 sourceNo=7"), std::string::npos) << out;
    EXPECT_NE(out.find("seek=Backward:300s"), std::string::npos) << out;
    EXPECT_NE(out.find("D2: address=127.0.0.12 sourceNo=2 label=\"Car park\""), std::string::npos);
    // On the second: the tour running, its first pattern ("Quad") shown at once.
    EXPECT_NE(out.find("layout 2x2, tour Rounds"), std::string::npos) << out;
}

} // namespace
} // namespace kx::systemtest
