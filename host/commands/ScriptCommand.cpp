// `screendeck-host script FILE`: runs a scenario file (or standard input for
// "-") against the module loaded as the host loads it, and prints what
// crosses the module's boundary. Exit code 0, or 2 when the file or the
// module cannot be read.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "cli/CommandLine.h"
#include "commands/Subcommand.h"
#include "harness/HarnessOutput.h"
#include "harness/ScenarioRunner.h"
#include "shell/ModuleLibrary.h"

namespace kx::harness {
namespace {

struct ScriptOptions {
    std::string file;
    std::string modulePath;
};

int runScript(const ScriptOptions& options) {
    std::ifstream fileInput;
    std::istream* input = &std::cin;
    if (options.file != "-") {
        fileInput.open(options.file);
        if (!fileInput) {
            std::cerr << "screendeck-host script: cannot read " << options.file << '\n';
            return cli::kExitUsage;
        }
        input = &fileInput;
    }

    std::unique_ptr<host::ModuleLibrary> module;
    try {
        module = host::ModuleLibrary::open("ScreenDeck", options.modulePath);
    } catch (const std::exception& failure) {
        std::cerr << "screendeck-host script: " << failure.what() << '\n';
        return cli::kExitUsage;
    }

    HarnessOutput output(std::cout);
    auto capture = std::make_unique<LogCapture>(output);
    auto runner = std::make_unique<ScenarioRunner>(&module->factory(), output);
    std::string line;
    while (std::getline(*input, line))
        runner->runLine(line);

    // The end of input releases everything without a further line; all that
    // the module made is gone before it is unloaded.
    capture.reset();
    output.mute();
    runner.reset();
    return cli::kExitDone;
}

constexpr const char* kScriptFooter = R"(
One directive a line (blank lines and lines starting with '#' are skipped):
  <endpoint> <command line>   the command arrives at that endpoint
  @connect <endpoint>         a connected event (kind 1) reaches it
  @disconnect <endpoint>      a disconnected event (kind 2)
  @event <endpoint> <kind>    an event of any kind
  @endpoint <endpoint>        the shell asks for the endpoint and connects it
  @destroy                    the endpoints are disconnected, the service destroyed
  @service <class name>       a new service of that class ("" quotes a name)
  @quiet window-build         from here on, what the module sends and logs below
                              WARN while it builds a pad window
                              (sd:AddScreenDeckWindow) is not printed
Printed, in order: "<endpoint> <command line>" for each command the module
sent, "<LEVEL> <message>" of its logger, "EXCEPTION <assertion text>" and
"ERROR <why>" for a directive the harness rejected.)";

const host::SubcommandRegistration scriptRegistration{
    "script", "Run a scenario file against the module, with recorders for every peer",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<ScriptOptions>();
        sub.add_option("file", options->file, "Scenario file, or - for standard input")->required();
        sub.add_option("--module", options->modulePath,
                       "The module library (default: libScreenDeck.so next to this program)");
        sub.footer(kScriptFooter);
        return [options] { return runScript(*options); };
    }};

} // namespace
} // namespace kx::harness
