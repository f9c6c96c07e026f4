// `screendeck-host control HOST:PORT`: an interactive client of the control
// port. Reads command lines (with line editing and history on a terminal,
// plainly from a pipe), sends each one and prints its answer.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <editline/readline.h>

#include "cli/CommandLine.h"
#include "commands/ControlTokenOptions.h"
#include "commands/Subcommand.h"
#include "control/ControlClient.h"
#include "net/HostPort.h"
#include "net/NetLog.h"
#include "runtime/HostConfig.h"

namespace kx::host {
namespace {

constexpr const char* kControlFooter = R"(
The access token comes from SCREENDECK_CONTROL_TOKEN or from the first line of
--token-file FILE, never from the command line (where any local user could
read it). Each line read is one command for the host's control endpoint, e.g.

  sd:AddMonitorInfo "Pad1" "127.0.0.1" 7001 "" "" "Lobby"

and its answer is printed: "ok", or "error: <why>", each after the
"warning: <text>" lines of what the host logged while handling it. Blank
lines are skipped. On a terminal lines can be edited and recalled (history);
from a pipe they are read as they come.

Exit code: 0 when every command was applied, 1 when one was refused, 2 for
bad options or when the port cannot be reached or refuses the token.)";

struct ControlOptions {
    std::string address;
    ControlTokenOptions token;
};

// Terminal input with editing, or plain lines from a pipe or file.
class LineSource {
public:
    LineSource() : terminal_(isatty(STDIN_FILENO) == 1) {}

    std::optional<std::string> next() {
        if (!terminal_) {
            std::string line;
            if (!std::getline(std::cin, line))
                return std::nullopt;
            return line;
        }
        std::unique_ptr<char, decltype(&std::free)> line(readline("sd> "), &std::free);
        if (!line)
            return std::nullopt;
        if (*line != '\0')
            add_history(line.get());
        return std::string(line.get());
    }

private:
    bool terminal_;
};

std::optional<std::string> readToken(const ControlOptions& options) {
    try {
        if (std::string token = controlToken(options.token); !token.empty())
            return token;
    } catch (const ConfigError& error) {
        std::cerr << "screendeck-host control: " << error.what() << '\n';
        return std::nullopt;
    }
    std::cerr << "screendeck-host control: give the token in " << kControlTokenVariable
              << " or with --token-file\n";
    return std::nullopt;
}

int runControl(const ControlOptions& options) {
    const std::optional<net::HostPort> where = net::parseHostPort(options.address);
    if (!where) {
        std::cerr << "screendeck-host control: '" << options.address << "' is not HOST:PORT\n";
        return cli::kExitUsage;
    }
    const std::optional<std::string> token = readToken(options);
    if (!token)
        return cli::kExitUsage;
    std::unique_ptr<ControlClient> client;
    try {
        client = std::make_unique<ControlClient>(*where, *token);
    } catch (const ControlClientError& error) {
        std::cerr << "screendeck-host control: " << error.what() << '\n';
        return cli::kExitUsage;
    }
    int result = cli::kExitDone;
    LineSource input;
    while (const std::optional<std::string> line = input.next()) {
        if (line->find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (const std::string why = ControlClient::whyUnsendable(*line); !why.empty()) {
            std::cout << "error: " << why << std::endl;
            result = cli::kExitFailed;
            continue;
        }
        try {
            const ControlAnswer answer = client->command(*line);
            // What the host sends may hold any byte: escaped, it cannot
            // steer the terminal.
            for (const std::string& warning : answer.warnings)
                std::cout << "warning: " << net::escapeForLog(warning, 2000) << '\n';
            if (answer.ok) {
                std::cout << "ok" << std::endl;
            } else {
                std::cout << "error: " << net::escapeForLog(answer.error, 2000) << std::endl;
                result = cli::kExitFailed;
            }
        } catch (const ControlClientError& error) {
            std::cout << "error: " << error.what() << std::endl;
            return cli::kExitFailed;
        }
    }
    return result;
}

const SubcommandRegistration registration{
    "control", "Send command lines to a running host's control port and show the answers",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<ControlOptions>();
        sub.add_option("address", options->address, "HOST:PORT of the control port (loopback)")
            ->required();
        addControlTokenOption(sub, options->token, "--token-file");
        sub.footer(kControlFooter);
        return [options] { return runControl(*options); };
    }};

} // namespace
} // namespace kx::host
