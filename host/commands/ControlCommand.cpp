// `screendeck-host control HOST:PORT`: an interactive client of the control
// port. Reads command lines (with line editing and history on a terminal,
// plainly from a pipe), sends each one and prints its answer.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <editline/readline.h>

#include "cli/CommandLine.h"
#include "commands/ControlTokenOptions.h"
#include "commands/Subcommand.h"
#include "control/ControlClient.h"
#include "control/ControlCommands.h"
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
lines are skipped; "help" lists the commands, "exit" or "quit" (or the end
of the input) leaves. On a terminal lines can be edited and recalled
(history), and Tab completes command names and the pad, pattern and tour
names the host was given; from a pipe lines are read as they come.

On loopback the port may speak plain TCP. A port that speaks TLS (one beyond
loopback always does) is reached with --ca FILE (a PEM file of the
authorities trusted: the host's own certificate or the site's CA; the
certificate must name HOST) or --fingerprint sha256:XX:... (the host
certificate's, as tls-init prints it); the token goes out only once the
certificate passed.

Exit code: 0 when every command was applied, 1 when one was refused, 2 for
bad options or when the port cannot be reached or refuses the token.)";

struct ControlOptions {
    std::string address;
    ControlTokenOptions token;
    // At most one of these two is set, as their options exclude each other; with both empty the
    // connection is plain TCP.
    std::string caFile;
    std::string fingerprint;
};

// The client's own words, answered without the host.
constexpr const char* kHelpWord = "help";
constexpr const char* kLeaveWords[] = {"exit", "quit"};

// Prints from the same command table that Tab completion reads, so an entry added there shows up
// in both.
void printHelp() {
    std::cout << "Commands of the host's control endpoint (texts in double quotes):\n";
    for (const ControlCommand& command : controlCommands())
        std::cout << "  " << kControlPrefix << command.name << ' ' << command.arguments
                  << "\n      " << command.summary << '\n';
    std::cout << "  help      this list\n  exit, quit  leave\n";
}

// Only the exact lower-case word counts; "Exit" would go to the host as a command.
bool isLeaveWord(const std::string& word) {
    for (const char* leave : kLeaveWords)
        if (word == leave)
            return true;
    return false;
}

// What Tab completes: command words, then the names the host was given,
// refreshed after each command applied.
struct Completions {
    // Has to be set before `refresh`, which uses it unchecked.
    ControlClient* client = nullptr; // not owned; set while the prompt reads
    std::vector<std::pair<NameKind, std::string>> names;
    std::vector<std::string> candidates; // of the word being completed
    // Index of the next candidate to hand out; completionEntry resets it for each new word.
    size_t next = 0;

    void refresh() {
        try {
            names = client->names();
        } catch (const ControlClientError&) {
            names.clear(); // completion goes without names; commands report the fault
        }
    }
};
// Global because readline's completion callbacks take no argument through which this state could
// be passed.
Completions completions;

// The candidates for the word that starts at `start` of the line so far.
std::vector<std::string> candidatesFor(std::string_view line, int start) {
    std::vector<std::string> found;
    // Only what stands before the word decides which candidates apply; the word's own beginning is
    // matched in completionEntry.
    const std::string_view before = line.substr(0, static_cast<size_t>(start));
    // Arguments before the word: the blanks between the tokens so far.
    size_t argument = 0;
    bool inToken = false;
    for (char c : before) {
        if (c == ' ' || c == '\t') {
            // A token counts at the first blank after it, so a run of blanks counts once. In
            // `sd:AddMonitorInfo "Pa` the word starts at 18, one token is complete before it, and
            // `argument` is 1.
            argument += inToken ? 1 : 0;
            inToken = false;
        } else {
            inToken = true;
        }
    }
    // Nothing before the word: it is the command itself or one of the client's own words.
    if (argument == 0) {
        for (const ControlCommand& command : controlCommands())
            found.push_back(std::string(kControlPrefix) + command.name);
        found.emplace_back(kHelpWord);
        found.insert(found.end(), std::begin(kLeaveWords), std::end(kLeaveWords));
        return found;
    }
    const size_t wordEnd = before.find_first_of(" \t");
    const ControlCommand* command = findControlCommand(before.substr(0, wordEnd));
    // The command table gives a kind of name for the first two arguments only; later ones, and
    // those of an unknown command, get no candidates.
    if (command == nullptr || argument > 2)
        return found;
    const NameKind kind = argument == 1 ? command->first : command->second;
    // Names are offered in quotes because the quote already typed belongs to the word and has to
    // match. An argument of kind None gets nothing.
    for (const auto& [known, name] : completions.names)
        if (known == kind && kind != NameKind::None)
            found.push_back("\"" + name + "\"");
    return found;
}

// readline calls this with state 0 for a new word and then with other values until it returns
// null. The list is built on the first call and handed out one entry per call.
char* completionEntry(const char* text, int state) {
    if (state == 0) {
        completions.next = 0;
        completions.candidates.clear();
        // The cursor stands at the end of the word, so its start is the cursor less its length:
        // for `sd:Add` at cursor 6 that is 0.
        for (std::string& candidate :
             candidatesFor(rl_line_buffer, rl_point - static_cast<int>(std::strlen(text))))
            if (candidate.starts_with(text))
                completions.candidates.push_back(std::move(candidate));
    }
    if (completions.next >= completions.candidates.size())
        return nullptr;
    // readline releases each match with free(), so it must get a malloc'ed copy, not a pointer
    // into the list.
    return strdup(completions.candidates[completions.next++].c_str());
}

// The word's bounds go unused here, as completionEntry works out the start from readline's own
// line buffer and cursor.
char** complete(const char* text, int, int) {
    rl_attempted_completion_over = 1; // no file names
    return rl_completion_matches(text, completionEntry);
}

// Terminal input with editing, or plain lines from a pipe or file.
class LineSource {
public:
    // The readline hooks are process-wide and are set only when standard input is a terminal.
    LineSource() : terminal_(isatty(STDIN_FILENO) == 1) {
        if (terminal_) {
            // A name's quote is part of the word completed.
            rl_completer_word_break_characters = const_cast<char*>(" \t");
            rl_attempted_completion_function = complete;
        }
    }
    bool isTerminal() const { return terminal_; }

    std::optional<std::string> next() {
        if (!terminal_) {
            std::string line;
            if (!std::getline(std::cin, line))
                return std::nullopt;
            return line;
        }
        // readline returns a malloc'ed line, or null at the end of the input; the deleter frees it
        // on each way out.
        std::unique_ptr<char, decltype(&std::free)> line(readline("sd> "), &std::free);
        if (!line)
            return std::nullopt;
        // Empty lines are returned to the caller but stay out of the history.
        if (*line != '\0')
            add_history(line.get());
        return std::string(line.get());
    }

private:
    bool terminal_;
};

// Returns a token that is not empty, or nothing once the reason has been printed, so the caller
// only has to leave.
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

// How the host's certificate is checked; none: plain TCP (loopback only).
// The fingerprint was checked as the command line was read.
std::optional<tls::PeerCheck> peerCheck(const ControlOptions& options) {
    if (!options.caFile.empty())
        return tls::PeerCheck{options.caFile, ""};
    // value() would throw on a malformed fingerprint; the option's validator has already run the
    // same parse on it.
    if (!options.fingerprint.empty())
        return tls::PeerCheck{"", tls::parseFingerprint(options.fingerprint).value()};
    return std::nullopt;
}

// Address and token are settled before the client is made, so a mistake in either ends the command
// without a connection. Faults up to that point give the usage code, later ones the failed code.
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
        client = std::make_unique<ControlClient>(*where, *token, peerCheck(options));
    } catch (const ControlClientError& error) {
        std::cerr << "screendeck-host control: " << error.what() << '\n';
        return cli::kExitUsage;
    }
    // Once a command is refused this stays failed, even if later ones succeed; the loop still goes
    // on to the next line.
    int result = cli::kExitDone;
    LineSource input;
    completions.client = client.get();
    // From a pipe nothing is completed, so the names are not asked for.
    if (input.isTerminal())
        completions.refresh();
    while (const std::optional<std::string> line = input.next()) {
        const size_t first = line->find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        // The trimmed word serves only to spot the client's own words; the host gets the line as
        // read. With "  help \r" `first` is 2 and the last character kept is at 5, which leaves
        // "help"; the '\r' covers input with CRLF line ends.
        const std::string word = line->substr(first, line->find_last_not_of(" \t\r") + 1 - first);
        if (isLeaveWord(word))
            break;
        if (word == kHelpWord) {
            printHelp();
            continue;
        }
        // A line that cannot be sent is answered here and counts as a failure, but the session
        // goes on.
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
                // endl flushes the answer together with the warnings before it, so a reader at the
                // other end of a pipe has it before the next line is read.
                std::cout << "ok" << std::endl;
                // The command just applied may have changed the names the host knows.
                if (input.isTerminal())
                    completions.refresh();
            } else {
                std::cout << "error: " << net::escapeForLog(answer.error, 2000) << std::endl;
                result = cli::kExitFailed;
            }
        } catch (const ControlClientError& error) {
            // Unlike a refused command, a client error ends the session, and the lines still to
            // come are not sent.
            std::cout << "error: " << error.what() << std::endl;
            return cli::kExitFailed;
        }
    }
    // `completions` outlives this function while the client does not, so the pointer is dropped
    // before the client is destroyed.
    completions.client = nullptr;
    return result;
}

const SubcommandRegistration controlRegistration{
    "control", "Send command lines to a running host's control port and show the answers",
    [](CLI::App& sub) -> std::function<int()> {
        // Shared with the returned function, which runs after this callback has ended and the
        // options have been parsed.
        auto options = std::make_shared<ControlOptions>();
        sub.add_option("address", options->address, "HOST:PORT of the control port")->required();
        addControlTokenOption(sub, options->token, "--token-file");
        // Kept so that --fingerprint can name it as the option it excludes.
        CLI::Option* ca =
            sub.add_option("--ca", options->caFile,
                           "reach the port over TLS, trusting the authorities of this PEM file")
                ->check(CLI::ExistingFile);
        sub.add_option("--fingerprint", options->fingerprint,
                       "reach the port over TLS, trusting only the certificate of this SHA-256 "
                       "fingerprint")
            ->excludes(ca)
            ->check(CLI::Validator(
                [](const std::string& text) {
                    return tls::parseFingerprint(text)
                               ? std::string()
                               : std::string("must be sha256:XX:XX:... (32 hex pairs, as "
                                             "`screendeck-host tls-init` prints it)");
                },
                "SHA256"));
        sub.footer(kControlFooter);
        return [options] { return runControl(*options); };
    }};

} // namespace
} // namespace kx::host
