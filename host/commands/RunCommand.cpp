// `screendeck-host run --config FILE`: the command-shell runtime. Loads the
// modules and services the configuration names, wires their endpoints, runs the
// startup script and serves the control port until SIGINT or SIGTERM.
#include <csignal>
#include <iostream>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "cli/CommandLine.h"
#include "cli/ConsoleLogging.h"
#include "commands/ConsoleSources.h"
#include "commands/RunConfigOptions.h"
#include "commands/Subcommand.h"
#include "commands/WebOptions.h"
#include "control/ControlPort.h"
#include "demo/ChannelDragSources.h"
#include "runtime/HostConfig.h"
#include "runtime/HostRuntime.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

// A raw string, printed with these line breaks and columns. It restates configuration keys and
// defaults in prose, so a change to them has to be made here as well.
constexpr const char* kRunFooter = R"(
The configuration is TOML (a sample: examples/host.toml):
  [log]          level = "INFO"; config = "log4cplus.properties"
  [[module]]     name = "ScreenDeck"; library = "libScreenDeck.so" (default:
                 lib<name>.so beside the program); exports <name>_createServiceFactory
  [[service]]    name, module, class, options = { ... }; the module "host" has the
                 classes HeadlessWidgets, WebWidgets (needs [web]), SdHelper (options screendeck, widgets =
                 "<service>.<endpoint>", sockets) and AsyncSocket
  [[connect]]    from = "<service>.<endpoint>", to = ..., via = "peer" (in process)
                 or "shell" (the default)
  [control]      endpoint = "sd.Ctrl"; startup = [ command lines ] and/or
                 startup_file = "FILE"; listen = "127.0.0.1:PORT" with token or
                 token_file (the control port stays closed without a token);
                 max_clients = N (16); tls_certificate = "FILE" and tls_key =
                 "FILE" make it TLS only (needed for a listen address beyond
                 loopback; `control --ca` or `--fingerprint` then checks it)
  [web]          listen = "127.0.0.1:PORT"; token_file = "FILE" (else
                 $SCREENDECK_WEB_TOKEN, else a random token per run);
                 tls_certificate = "FILE" and tls_key = "FILE" serve HTTPS
                 only and users = "FILE" asks for logins (both needed for a
                 listen address beyond loopback); a WebWidgets service prints  pad <name>: <address>  per pad, and
                 offers the channels given to each pad (startup script or
                 control port) for dragging;
                 /metrics and /healthz answer to the token there, also as
                 Authorization: Bearer <token>
  [audit]        file = "FILE" (operator actions, JSON lines); max_bytes = N
  [[station]]    address = "HOST:PORT" of a station pinned over TLS; ca =
                 "FILE" or fingerprint = "sha256:..." checks its certificate
Once the control port listens, "control port HOST:PORT" is printed on standard
output. Its clients send  @open "Ctrl" "<token>" "" ""  then one command line a
line. Each is answered: @warn "<text>" for each line the host logged at WARN or
above while handling it, then @ok, or @error "<why>" when it was malformed or
refused (nothing of it applied); the connection stays open. A line that is no
printable ASCII or over 1 MiB gets @error and the connection closed.
`screendeck-host control HOST:PORT` is such a client. SIGINT or SIGTERM stops
the host.
Relative paths in the file are taken from the file's directory.)";

struct RunOptions {
    RunConfigOptions config;
    cli::LoggingOptions logging;
};

// Goes from configuration to logging to runtime, then blocks in the loop until a signal. A
// configuration or logging setup that fails returns kExitUsage, a runtime that cannot be built
// returns kExitFailed, and a run ended by the loop stopping returns kExitDone.
int runHost(const RunOptions& options) {
    HostConfig config;
    try {
        config = loadRunConfig(options.config);
        // File and level fall back separately, each to the configuration's value when the command
        // line left it empty. With level "INFO" and a properties file configured, --log-level
        // DEBUG alone gives that same file with DEBUG.
        cli::configureLogging(
            options.logging.propertiesFile.empty() ? config.log.propertiesFile
                                                   : options.logging.propertiesFile,
            options.logging.level.empty() ? config.log.level : options.logging.level);
    } catch (const std::exception& e) {
        // Written straight to standard error, because logging may not be set up yet when this
        // fails.
        std::cerr << "screendeck-host run: " << e.what() << "\n";
        return cli::kExitUsage;
    }

    // Declared before the sources, the runtime and the signal set, which all use it, so it is
    // destroyed after them.
    boost::asio::io_context loop;
    // Before the runtime: its pages refer to the sources until they close.
    ChannelDragSources sources(loop, std::chrono::seconds(0));
    // A pointer, so that construction can sit inside the try block while the runtime lives on
    // after it, and so that it can be ended explicitly below.
    std::unique_ptr<HostRuntime> runtime;
    try {
        runtime = std::make_unique<HostRuntime>(loop, config);
    } catch (const std::exception& e) {
        LOG4CPLUS_FATAL(hostLogger<"Run">(), e.what());
        return cli::kExitFailed;
    }
    offerDragSources(*runtime, config, sources);
    // Registered before the startup script is started, so from here on SIGINT and SIGTERM no
    // longer kill the process outright. The handler runs only from within the loop; a signal that
    // comes earlier waits until the loop runs.
    boost::asio::signal_set signals(loop, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        // A cancelled wait also calls the handler, with error set; only a real signal may stop the
        // loop.
        if (!error)
            loop.stop();
    });
    runtime->start([] { LOG4CPLUS_INFO(hostLogger<"Run">(), "startup script done"); });
    // The pointer is null when there is no control port, and then nothing is printed. std::endl
    // flushes, so a program reading this output through a pipe gets the address before the loop
    // blocks.
    if (const ControlPort* port = runtime->controlPort())
        std::cout << "control port " << port->address() << std::endl;
    // The pending signal wait counts as work, so run() does not return for want of other work,
    // even with no control port open.
    loop.run();
    LOG4CPLUS_INFO(hostLogger<"Run">(), "stopping");
    // Ends the runtime while the loop, the sources and the signal set still exist, and before the
    // exit code is returned.
    runtime.reset();
    return cli::kExitDone;
}

const SubcommandRegistration
    runRegistration("run", "Run the command shell from a TOML configuration", [](CLI::App& sub) {
        // Shared because this setup function returns before the command line is parsed. CLI11
        // writes into the struct through references, and the returned function holds the pointer,
        // which keeps the struct alive and lets runHost see the parsed values; capturing a copy of
        // the struct would freeze the defaults.
        auto options = std::make_shared<RunOptions>();
        addRunConfigOptions(sub, options->config);
        cli::addLoggingOptions(sub, options->logging);
        sub.footer(kRunFooter);
        return [options] { return runHost(*options); };
    });

} // namespace
} // namespace kx::host
