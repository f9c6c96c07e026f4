/*
 * Gives programs one set of exit codes, whichever way they end. The help text is completed before
 * parsing; parsing then either lets the program go on or yields its exit code, and exceptions from
 * a program's body become a message and a failure code.
 */
#include "cli/CommandLine.h"

#include <iostream>
#include <string>

#include "cli/Version.h"

namespace kx::cli {
namespace {

constexpr const char* kExitCodes = R"(Exit codes:
  0  done (also after --help and --version)
  1  failed at run time
  2  bad usage or configuration, every command-line error included)";

void appendExitCodes(CLI::App& app) {
    const std::string footer = app.get_footer();
    app.footer(footer.empty() ? std::string(kExitCodes) : footer + "\n\n" + kExitCodes);
    // The empty filter selects every subcommand; without an argument CLI11 would return only those
    // already parsed, and none are yet. The recursion reaches nested ones too.
    for (CLI::App* sub : app.get_subcommands({}))
        appendExitCodes(*sub);
}

} // namespace

void addProgramBasics(CLI::App& app) {
    app.set_version_flag("--version", std::string(app.get_name()) + " " + kProjectVersion);
    appendExitCodes(app);
}

int runProgram(const char* name, const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& error) {
        std::cerr << name << ": " << error.what() << '\n';
    } catch (...) {
        std::cerr << name << ": failed\n";
    }
    return kExitFailed;
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        // CLI11 prints help, the version or the error, and knows which is
        // which; its own error codes (105, 106, 109, ...) all mean bad usage.
        return app.exit(error) == 0 ? kExitDone : kExitUsage;
    }
}

} // namespace kx::cli
