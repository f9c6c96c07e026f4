// The vidframe-station program's options: each one declared, explained and
// checked here, so that the program itself only assembles what they give.
#include "station/StationCommandLine.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "accounts/UsersFile.h"
#include "cli/CommandLine.h"
#include "net/HostPort.h"
#include "station/video/VideoBuild.h"
#include "tls/WebTlsOptions.h"
#include "webserver/AccessToken.h"
#include "webserver/WebServer.h"

namespace kx::station {

namespace {

// Turns the program's arguments into StationProgramOptions, or into an exit code when the program
// should end. readStationCommandLine binds options to local variables and to fields of the result,
// lets the parser fill them, and then checks what no single option can show: pairs that belong
// together, addresses beyond loopback, files that must load. The pin port is settled first, then
// video, then the wall page, which is set up when --web is given. A failed check writes its reason
// to standard error and returns the usage exit code, so the caller gets options that have passed
// them all.
constexpr const char* kFooter = R"(
Connections:
  A pin opens with  @open "PinCtrl" "<token>" "<arg2>" "<extra>"  and gets
  @ok, or @error "<why>" and is closed. Then vf: command lines flow both ways.
  A command the station refuses (a port outside 0-65535, more than a --max-*
  limit holds) is answered with @error "<why>", stores nothing, and closes.
  A connection that sends  @state  (or  @state "<token>"  when a token is set)
  as its first line gets the station's whole state as one line of JSON and is
  closed. Passwords show as "***".

Wall page:
  With --web, the station serves a page that shows, live, each pattern set's
  grid as the station has it and the pads linked. Every request needs the
  page's access token: from --web-token-file, else $VIDFRAME_STATION_WEB_TOKEN,
  else a random one for this run. No login of a camera reaches the page.
  With --web-tls-certificate and --web-tls-key the port speaks only HTTPS
  (and wss: for the feed); --web beyond loopback is refused without them.
  The page's data, for tools: /wall/state (JSON, the same token).
  The same port answers /metrics (Prometheus text format) and /healthz to the
  token, also given as  Authorization: Bearer <token>.
  With --users FILE (made by `screendeck-host user add`) a person logs in at
  /login and sees the wall when their account may see the wall named as
  --name (admins: also /metrics); the token still serves tools and a kiosk
  screen, opened as  /wall/?kiosk#token=<token>. --web beyond loopback needs
  --users as well as TLS. With --audit FILE every login, logout and refusal
  is appended to FILE, one JSON object a line.

Video:
  With --video, each position with a source that the layout shows plays
  rtsp://<address>:<livePort>/live/<sourceNo> (login from the record, never
  in a URL), or after a seek or a recorded play mode
  rtsp://<address>:<playbackPort>/playback/<sourceNo>?start=<unix s>&rate=<r>.
  Play modes: Stop pauses, Step shows the next picture (0.1 s on), Forward 1x,
  Backward -1x, FastForward 4x, FastBackward -4x, Live back to live. A failing
  stream is retried with growing delays (0.5 s to 8 s). Nothing is decoded:
  H.264 goes to the wall page as fragmented MP4, JPEG as it comes. @state
  gives each position a "stream": {"state": connecting|playing|lost|failed|
  refused|stopped, "frames", "elements" (of its pipeline), ...}.

Tours:
  SwitchTour shows the tour's first pattern of the catalogue at once, then the
  next after its tourParam1 seconds (0: 10 s), for tourParam2 rounds (0: until
  StopTour or another tour). Items the catalogue does not know are skipped.

State file:
  With --state FILE, the state is kept in FILE, sealed by a SHA-256 digest in
  its last line: a damaged file is refused with its line and why. Each write
  keeps the file it replaces as FILE.1; with --state-fallback a station whose
  FILE does not load starts from FILE.1 (with a WARN). FILE's folder must not
  be writable by other users (unless sticky and this user's).

Access:
  Without a token the station listens on loopback only (and says so with a
  WARN line); to listen on another address give it a token, and a TLS
  certificate and key (--tls-certificate, --tls-key; `screendeck-host
  tls-init` makes a pair). With them the --listen port speaks only TLS (1.2
  or later): pins, @state and @watch alike; a client in clear is dropped at
  its first bytes. Hosts check the certificate against a CA or its pinned
  SHA-256 fingerprint.

Output:
  The first line on standard output is  listening HOST:PORT  once the port is
  bound; with --web the next one is  wall <name>: <address of the page>  once
  the page can be opened. Log lines go to standard error.)";

constexpr const char* kWebTokenVariable = "VIDFRAME_STATION_WEB_TOKEN";

// The wall's token: from the file, else the environment, else none (a random one).
std::string webToken(const std::string& tokenFile) {
    // A file named on the command line wins over the environment. What reading it throws is caught
    // by the caller, which puts the option's name before the message.
    if (!tokenFile.empty())
        return web::readAccessTokenFile(tokenFile);
    const char* token = std::getenv(kWebTokenVariable);
    // A variable that is set but empty gives the same result as one that is not set.
    return token != nullptr ? token : "";
}

// HOST:PORT of an option, port 0 taking any free one.
std::optional<net::HostPort> readAddress(const char* option, const std::string& text) {
    // The option's name is passed in for the message alone, so --listen and --web share one parser
    // and one wording. An empty result has already been reported; the caller just returns.
    std::optional<net::HostPort> where = net::parseHostPort(text);
    if (!where)
        std::cerr << option << ": '" << text << "' is not HOST:PORT with a port of 0 to 65535\n";
    return where;
}

// A limit on what the pads store, as --max-<name>.
void addLimit(CLI::App& app, const char* name, size_t& limit, const char* what) {
    // The parser writes straight into the limit passed in, and the default shown in the help is
    // the value it holds at this moment. The name "tours" becomes --max-tours. Values run from 1
    // to 16777216, so 0 is refused rather than read as no limit.
    app.add_option(std::string("--max-") + name, limit,
                   std::string("most ") + what + " the pads may store; more is refused")
        ->capture_default_str()
        ->check(CLI::Range(size_t{1}, size_t{1} << 24));
}

} // namespace

// The order inside matters: the variables are bound by reference and hold their defaults until
// parseCommandLine() has run, so each check that reads them comes after it.
std::variant<StationProgramOptions, int> readStationCommandLine(int argc, char** argv) {
    CLI::App app{"vidframe-station: a monitor station that pads reach through pins",
                 "vidframe-station"};
    StationProgramOptions options;
    StationOptions& station = options.station;
    // Port 0 on loopback: started without options, the program takes any free port and is
    // reachable from this machine alone.
    std::string listen = "127.0.0.1:0";
    std::string name = "station";
    std::string web;
    std::string webTokenFile;
    std::string usersFile;
    // Two separate pairs: webTls is for the wall page's port and pinTls for the --listen port, and
    // one does not stand in for the other.
    tls::ServerFiles webTls;
    tls::ServerFiles pinTls;
    bool video = false;
    std::string cameraNetworks(video::CameraNetworks::kDefault);
    app.add_option("--listen", listen, "HOST:PORT to accept pins on; port 0 takes any free port")
        ->capture_default_str();
    app.add_option("--token", station.token,
                   "token every @open (and @state) must carry; none when empty. Read from "
                   "VIDFRAME_STATION_TOKEN when not given, which keeps it off the process list")
        ->envname("VIDFRAME_STATION_TOKEN");
    app.add_option("--tls-certificate", pinTls.certificate,
                   "PEM certificate of the --listen port (with --tls-key): TLS only; needed "
                   "for --listen beyond loopback");
    app.add_option("--tls-key", pinTls.key, "PEM private key of --tls-certificate");
    app.add_flag("--video", video, "play each visible position's camera stream (see Video below)");
    app.add_option("--camera-networks", cameraNetworks,
                   "comma-separated networks (CIDR) whose cameras may be played; sources "
                   "elsewhere show as refused and are never contacted")
        ->capture_default_str();
    app.add_option("--name", name, "the station's name on its wall page")->capture_default_str();
    app.add_option("--web", web,
                   "serve the wall page on HOST:PORT (port 0 takes any free port); off when not "
                   "given. Keep it on 127.0.0.1 unless you mean otherwise");
    // The parser itself refuses a path that does not exist, before any of the checks below run.
    app.add_option("--web-token-file", webTokenFile,
                   "file whose first line is the wall page's access token")
        ->check(CLI::ExistingFile);
    tls::addWebTlsOptions(app, webTls, "the wall page");
    app.add_option("--users", usersFile,
                   "users file of operator accounts: the wall page needs a login, for an "
                   "account that may see this station's wall (--name); needed, with TLS, for "
                   "--web beyond loopback");
    app.add_option("--audit", options.auditFile,
                   "FILE to append the wall's logins, logouts and refusals to (JSON lines, "
                   "rotated by size)");
    // Has no ExistingFile check, unlike --catalogue: on a first start the file is not there yet,
    // and the station then starts empty.
    app.add_option("--state", station.stateFile,
                   "FILE that keeps the station's state across restarts: loaded at start "
                   "(a file that does not load stops the start and is left as it is), "
                   "replaced atomically a moment after each change (see State file below)");
    app.add_flag("--state-fallback", station.stateFallback,
                 "when the state file does not load, start from the previous one (FILE.1) "
                 "with a WARN instead of stopping");
    app.add_option("--catalogue", station.catalogueFile,
                   "FILE of the site's channels, patterns and tours (vf: lines in the state "
                   "file's format), given at every start after the state file")
        ->check(CLI::ExistingFile);
    // From 1 to 1048576; at 0 the station could serve nobody.
    app.add_option("--max-connections", station.maxConnections,
                   "connections served at once; more are refused with @error")
        ->capture_default_str()
        ->check(CLI::Range(size_t{1}, size_t{1} << 20));
    // A reference, so that addLimit() binds the fields of the result itself and nothing has to be
    // copied back after parsing.
    StationLimits& limits = station.stateLimits;
    addLimit(app, "pattern-sets", limits.patternSets, "pattern sets");
    addLimit(app, "positions", limits.positions, "positions over all pattern sets");
    addLimit(app, "channels", limits.channels, "channels");
    addLimit(app, "patterns", limits.patterns, "patterns");
    addLimit(app, "tours", limits.tours, "tours");
    cli::addLoggingOptions(app, options.logging);
    app.footer(kFooter);
    cli::addProgramBasics(app);
    // A value here is the exit code to end with. Without one the arguments have been read, and the
    // checks across options follow.
    if (const std::optional<int> exit = cli::parseCommandLine(app, argc, argv))
        return *exit;

    const std::optional<net::HostPort> where = readAddress("--listen", listen);
    if (!where)
        return cli::kExitUsage;
    station.listen = *where;
    try {
        // The two tests differ when just one of the options was given: a certificate without a key
        // compares false with true and is refused. Both given or both left out passes.
        if (pinTls.certificate.empty() != pinTls.key.empty())
            throw std::runtime_error("--tls-certificate and --tls-key go together");
        if (!pinTls.certificate.empty()) {
            // Loaded for its errors alone and then dropped: files that do not fit are reported
            // here as a usage error, under the options' names. The station loads them again for
            // its own use.
            tls::serverContext(pinTls, "--tls-certificate", "--tls-key");
            station.tls = pinTls;
        } else if (!net::isLoopbackHost(station.listen.host)) {
            // Reached when no certificate was given, so the port would be in clear. A missing
            // token is not tested here; the Station constructor refuses that for an address beyond
            // loopback.
            throw std::runtime_error("--listen " + listen +
                                     " reaches beyond this machine: give --tls-certificate and "
                                     "--tls-key (and a token), or listen on 127.0.0.1");
        }
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
        return cli::kExitUsage;
    }
    // Parsed whether or not --video was given, so a mistyped list is reported either way. The
    // default text goes through the same parser.
    const auto networks = video::CameraNetworks::parse(cameraNetworks);
    if (!networks) {
        std::cerr << "--camera-networks: '" << cameraNetworks
                  << "' is not a list of networks such as 127.0.0.0/8,::1/128\n";
        return cli::kExitUsage;
    }
    // Tested before station.video is set, so a build without video ends with a message instead of
    // going on without pictures.
    if (video && !video::kBuiltWithVideo) {
        std::cerr << "--video: " << video::kNoVideoInThisBuild << '\n';
        return cli::kExitUsage;
    }
    // Without the flag station.video stays empty, and the station then builds no video wall.
    if (video)
        station.video = video::VideoOptions{*networks};
    if (web.empty()) {
        // Both options act through the wall page alone. Given without --web they would have no
        // effect, so the start is refused instead of leaving someone to believe that logins are in
        // force.
        if (!usersFile.empty() || !options.auditFile.empty()) {
            std::cerr << "--users and --audit are for the wall page: give --web too\n";
            return cli::kExitUsage;
        }
        // options.wall stays empty on this path, which is how the caller can tell that no page is
        // wanted.
        return options;
    }
    const std::optional<net::HostPort> webAt = readAddress("--web", web);
    if (!webAt)
        return cli::kExitUsage;
    // Creates the wall's options inside the result and fills them in place. A check that fails
    // further down returns an exit code instead, and the half-filled options go with it.
    WallOptions& wall = options.wall.emplace();
    wall.stationName = name;
    wall.server.listen = *webAt;
    try {
        // Has a try block of its own so that the message can name --web-token-file; the errors
        // caught further down are printed as they come. An empty token is passed on as it is, and
        // stands for a random one.
        wall.server.token = webToken(webTokenFile);
    } catch (const std::exception& error) {
        std::cerr << "--web-token-file: " << error.what() << '\n';
        return cli::kExitUsage;
    }
    try {
        // Comes before the loopback check below, which needs to know whether the page has TLS.
        wall.server.tls = tls::readWebTlsOptions(webTls);
        if (!usersFile.empty()) {
            // The accounts read here are dropped and just the path is kept: the call is there so
            // that a missing or unreadable users file stops the start.
            accounts::UsersFile::loadExisting(usersFile);
            wall.server.usersFile = usersFile;
        }
        // Judges the address together with what protects it, so it comes last, when both the TLS
        // files and the users file have loaded. It reports a refusal by throwing, and the catch
        // below turns that into the usage exit code.
        web::requireTlsBeyondLoopback(wall.server.listen, wall.server.tls.has_value(),
                                      tls::webTlsOptionNames().both(), !usersFile.empty(),
                                      "--users");
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
        return cli::kExitUsage;
    }
    return options;
}

} // namespace kx::station
