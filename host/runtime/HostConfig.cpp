// TOML reading of the host configuration; every key is checked, so a typo is
// an error instead of a silently missing setting.
#include "runtime/HostConfig.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include <toml++/toml.h>

namespace kx::host {
namespace {

// Turns TOML text into a HostConfig and stops at the first mistake by throwing ConfigError.
// loadHostConfig reads the file and hands its text to parseHostConfig, which parses it, checks the
// top-level names and then calls one reader function per section. Those functions share a single
// Reader, which holds the base directory for relative paths and the source name for messages, and
// each fills its own part of the HostConfig. Certificates, token files and startup files are
// opened while reading, so problems with them surface before a configuration is returned.
class Reader {
public:
    Reader(const std::filesystem::path& baseDir, const std::string& source)
        : baseDir_(baseDir), source_(source) {}

    // Being noreturn lets callers use a pointer or optional right after its failed case has called
    // this.
    [[noreturn]] void fail(const std::string& where, const std::string& why) const {
        throw ConfigError(source_ + ": " + where + ": " + why);
    }

    // Names are compared exactly, case included, and only at this one level: a nested table needs
    // its own call.
    void onlyKeys(const toml::table& table, const std::string& where,
                  std::initializer_list<std::string_view> known) const {
        for (auto&& [key, value] : table) {
            const std::string_view k = key.str();
            if (std::find(known.begin(), known.end(), k) == known.end())
                fail(where, "unknown key \"" + std::string(k) + "\"");
        }
    }

    // A missing optional key and a key set to "" both come back as empty text, so the section
    // readers test empty() to learn whether a setting was given. With required set, the key must
    // be present.
    std::string text(const toml::table& table, const std::string& where, std::string_view key,
                     bool required) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            if (required)
                fail(where, "missing \"" + std::string(key) + "\"");
            return {};
        }
        // Numbers are not turned into text: level = 3 is an error, level = "3" is a string.
        const auto value = node->value<std::string>();
        if (!value)
            fail(where, "\"" + std::string(key) + "\" must be a string");
        return *value;
    }

    // With a base of /etc/deck, "pads.txt" becomes /etc/deck/pads.txt, while "/srv/pads.txt" stays
    // as it is. The file need not exist.
    std::filesystem::path path(const std::string& name) const {
        std::filesystem::path p(name);
        return p.is_absolute() ? p : baseDir_ / p;
    }

    // Binary mode hands the bytes over unchanged, so Windows line ends are still there for
    // splitLines to strip.
    std::string readFile(const std::string& where, const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        if (!in)
            fail(where, "cannot read " + path(name).string());
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // A ShellError knows nothing of the configuration, so it is rethrown as a ConfigError that
    // names the source and section.
    EndpointRef endpoint(const std::string& where, const std::string& text) const {
        try {
            return EndpointRef::parse(text);
        } catch (const ShellError& e) {
            fail(where, e.what());
        }
    }

    // The pair tls_certificate and tls_key (both or neither), loaded once to
    // check them; none when neither is given.
    std::optional<tls::ServerFiles> serverFiles(const toml::table& table,
                                                const std::string& where) const {
        const std::string certificate = text(table, where, "tls_certificate", false);
        const std::string key = text(table, where, "tls_key", false);
        // The two differ in emptiness exactly when one is given without the other.
        if (certificate.empty() != key.empty())
            fail(where, "\"tls_certificate\" and \"tls_key\" go together");
        if (certificate.empty())
            return std::nullopt;
        // Paths are resolved here, so later users of the pair do not need to know the
        // configuration's directory.
        tls::ServerFiles files{path(certificate).string(), path(key).string()};
        try {
            // The context itself is dropped; the call is made for the error it throws on a bad
            // pair, which then names the setting.
            tls::serverContext(files, "\"tls_certificate\"", "\"tls_key\"");
        } catch (const std::runtime_error& e) {
            fail(where, e.what());
        }
        return files;
    }

    // Null means the section is absent, which callers treat as an empty list. A non-null result
    // holds nothing but tables, which is why the callers dereference as_table() without a check.
    const toml::array* arrayOfTables(const toml::table& root, std::string_view key) const {
        const toml::node* node = root.get(key);
        if (node == nullptr)
            return nullptr;
        const toml::array* array = node->as_array();
        if (array == nullptr || !array->is_array_of_tables())
            fail(std::string(key), "must be an array of tables ([[" + std::string(key) + "]])");
        return array;
    }

private:
    std::filesystem::path baseDir_;
    std::string source_;
};

void readLog(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::node* node = root.get("log");
    if (node == nullptr)
        return;
    const toml::table* log = node->as_table();
    if (log == nullptr)
        r.fail("log", "must be a table");
    r.onlyKeys(*log, "log", {"level", "config"});
    config.log.level = r.text(*log, "log", "level", false);
    const std::string file = r.text(*log, "log", "config", false);
    // An empty name must not reach path(), which would turn it into the base directory and make an
    // unset option look set.
    if (!file.empty())
        config.log.propertiesFile = r.path(file).string();
}

void readModules(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::array* modules = r.arrayOfTables(root, "module");
    if (modules == nullptr)
        return;
    for (const toml::node& node : *modules) {
        const toml::table& t = *node.as_table();
        // Entries are appended only once complete and a bad one throws, so the size plus one is
        // the position of this entry, counted from 1.
        const std::string where = "module #" + std::to_string(config.modules.size() + 1);
        r.onlyKeys(t, where, {"name", "library"});
        ModuleConfig module{r.text(t, where, "name", true), r.text(t, where, "library", false)};
        // Only a name with a slash is a path: "lib/pads.so" is joined to the base directory, while
        // a bare "pads.so" is kept as written for the code that loads it.
        if (module.library.find('/') != std::string::npos)
            module.library = r.path(module.library).string();
        config.modules.push_back(std::move(module));
    }
}

void readServices(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::array* services = r.arrayOfTables(root, "service");
    if (services == nullptr)
        return;
    // Names already taken, compared with case, so "sd" and "SD" are two services.
    std::set<std::string> names;
    for (const toml::node& node : *services) {
        const toml::table& t = *node.as_table();
        // The entry goes by its number until its name is read; from then on messages use the name.
        std::string where = "service #" + std::to_string(config.services.size() + 1);
        r.onlyKeys(t, where, {"name", "module", "class", "options"});
        ServiceConfig service;
        service.name = r.text(t, where, "name", true);
        where = "service " + service.name;
        if (!names.insert(service.name).second)
            r.fail(where, "named twice");
        service.module = r.text(t, where, "module", true);
        service.className = r.text(t, where, "class", true);
        if (const toml::node* options = t.get("options")) {
            const toml::table* table = options->as_table();
            if (table == nullptr)
                r.fail(where, "\"options\" must be a table");
            // Option names are free, unlike the keys around them, so onlyKeys is not applied. Each
            // value still goes through text() and must be a string: retries = 3 fails, retries =
            // "3" passes.
            for (auto&& [key, value] : *table) {
                const std::string k(key.str());
                service.options[k] = r.text(*table, where + " options", k, true);
            }
        }
        config.services.push_back(std::move(service));
    }
}

void readConnections(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::array* connections = r.arrayOfTables(root, "connect");
    if (connections == nullptr)
        return;
    for (const toml::node& node : *connections) {
        const toml::table& t = *node.as_table();
        const std::string where = "connect #" + std::to_string(config.connections.size() + 1);
        r.onlyKeys(t, where, {"from", "to", "via"});
        ConnectionConfig connection;
        // Only the form of the two endpoints is checked here, not whether a configured service
        // carries that name.
        connection.from = r.endpoint(where, r.text(t, where, "from", true));
        connection.to = r.endpoint(where, r.text(t, where, "to", true));
        const std::string via = r.text(t, where, "via", false);
        // Leaving "via" out means the same as "shell", the default of inProcess. The match is
        // exact, so "Peer" is refused.
        if (via == "peer")
            connection.inProcess = true;
        else if (!via.empty() && via != "shell")
            r.fail(where, "\"via\" must be \"peer\" or \"shell\"");
        config.connections.push_back(std::move(connection));
    }
}

// The text "a\r\n\r\nb\n" gives "a", "" and "b": blank lines in the middle are kept, the final
// line end adds no extra entry, and an empty text gives no lines at all.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Moving from line is fine because getline clears and refills it on the next round.
        lines.push_back(std::move(line));
    }
    return lines;
}

// The keys are read one by one first; the rules that tie startup and listen to an endpoint come
// last, when all their sources have been seen.
void readControl(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::node* node = root.get("control");
    if (node == nullptr)
        return;
    const toml::table* t = node->as_table();
    if (t == nullptr)
        r.fail("control", "must be a table");
    r.onlyKeys(*t, "control",
               {"endpoint", "startup", "startup_file", "listen", "token", "token_file",
                "max_clients", "tls_certificate", "tls_key"});
    ControlConfig& control = config.control;
    const std::string endpoint = r.text(*t, "control", "endpoint", false);
    if (!endpoint.empty())
        control.endpoint = r.endpoint("control", endpoint);
    // text() handles single strings only, so the array is checked by hand, element by element. An
    // absent key leaves the list empty.
    if (const toml::node* startup = t->get("startup")) {
        const toml::array* lines = startup->as_array();
        if (lines == nullptr)
            r.fail("control", "\"startup\" must be an array of command lines");
        for (const toml::node& line : *lines) {
            const auto text = line.value<std::string>();
            if (!text)
                r.fail("control", "\"startup\" must hold strings");
            control.startup.push_back(*text);
        }
    }
    const std::string startupFile = r.text(*t, "control", "startup_file", false);
    // Lines of the file are added after those of "startup", so inline commands come first in the
    // list when both are given. Blank lines are added too.
    if (!startupFile.empty())
        for (auto& line : splitLines(r.readFile("control", startupFile)))
            control.startup.push_back(std::move(line));
    const std::string listen = r.text(*t, "control", "listen", false);
    if (!listen.empty()) {
        control.listen = net::parseHostPort(listen);
        if (!control.listen)
            r.fail("control", "\"listen\" must be host:port");
    }
    // Whether a port beyond loopback has TLS is checked once the command
    // line, which may give the pair too, is read.
    control.tls = r.serverFiles(*t, "control");
    if (const toml::node* clients = t->get("max_clients")) {
        // The range is checked while the value is still signed; cast first, -1 would become a huge
        // size_t. Without the key the default from ControlConfig stays.
        const auto value = clients->value<int64_t>();
        if (!value || *value < 1 || *value > 4096)
            r.fail("control", "\"max_clients\" must be an integer from 1 to 4096");
        control.maxClients = static_cast<size_t>(*value);
    }
    control.token = r.text(*t, "control", "token", false);
    const std::string tokenFile = r.text(*t, "control", "token_file", false);
    if (!tokenFile.empty()) {
        if (!control.token.empty())
            r.fail("control", "\"token\" and \"token_file\" exclude each other");
        // Only the first line counts, so the line end an editor puts after the token does not
        // become part of it.
        const auto lines = splitLines(r.readFile("control", tokenFile));
        control.token = lines.empty() ? std::string() : lines.front();
    }
    // This has to follow the reading of startup_file, whose lines need an endpoint as much as the
    // inline ones do.
    if (control.startup.size() && !control.endpoint)
        r.fail("control", "\"startup\" needs \"endpoint\"");
    if (control.listen && !control.endpoint)
        r.fail("control", "\"listen\" needs \"endpoint\"");
}

// [web]: listen = "HOST:PORT", token_file = "FILE" (the token is never
// written into the configuration itself, which is shown and copied around),
// tls_certificate = "FILE" and tls_key = "FILE" (both or neither), users =
// "FILE" (operator accounts).
void readWeb(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::node* node = root.get("web");
    if (node == nullptr)
        return;
    const toml::table* t = node->as_table();
    if (t == nullptr)
        r.fail("web", "must be a table");
    r.onlyKeys(*t, "web", {"listen", "token_file", "tls_certificate", "tls_key", "users"});
    // The section is optional, but once present it must say where to listen; without it web.listen
    // stays empty, which means no web server.
    const std::string listen = r.text(*t, "web", "listen", true);
    config.web.listen = net::parseHostPort(listen);
    if (!config.web.listen)
        r.fail("web", "\"listen\" must be host:port");
    const std::string tokenFile = r.text(*t, "web", "token_file", false);
    if (!tokenFile.empty()) {
        const auto lines = splitLines(r.readFile("web", tokenFile));
        config.web.token = lines.empty() ? std::string() : lines.front();
        // An empty token would otherwise be taken as a request for a random one per run. A file
        // whose first line is blank is refused too, even if a token follows below.
        if (config.web.token.empty())
            r.fail("web", "the token file " + tokenFile + " holds no token");
    }
    if (const std::string users = r.text(*t, "web", "users", false); !users.empty())
        config.web.usersFile = r.path(users).string();
    config.web.tls = r.serverFiles(*t, "web");
}

// [audit]: file = "FILE" (relative to the configuration), max_bytes = N.
void readAudit(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::node* node = root.get("audit");
    if (node == nullptr)
        return;
    const toml::table* t = node->as_table();
    if (t == nullptr)
        r.fail("audit", "must be a table");
    r.onlyKeys(*t, "audit", {"file", "max_bytes"});
    // The key is required, so the way to have no trail is to leave the whole section out.
    config.audit.file = r.path(r.text(*t, "audit", "file", true)).string();
    if (const toml::node* size = t->get("max_bytes")) {
        const std::optional<int64_t> bytes = size->value<int64_t>();
        // Testing before the cast keeps a negative number from turning into an enormous unsigned
        // limit. 4096 is accepted, 4095 is not.
        if (!bytes || *bytes < 4096)
            r.fail("audit", "\"max_bytes\" must be a number of at least 4096");
        config.audit.maxBytes = static_cast<uint64_t>(*bytes);
    }
}

// [[station]]: address = "HOST:PORT" (as AddMonitorInfo names the station),
// and either ca = "FILE" (PEM; the certificate must name HOST) or
// fingerprint = "sha256:ab:cd:..." (the station certificate's, as tls-init
// prints it).
void readStations(const Reader& r, const toml::table& root, HostConfig& config) {
    const toml::array* stations = r.arrayOfTables(root, "station");
    if (stations == nullptr)
        return;
    for (const toml::node& node : *stations) {
        const toml::table& t = *node.as_table();
        std::string where = "station #" + std::to_string(config.stations.size() + 1);
        r.onlyKeys(t, where, {"address", "ca", "fingerprint"});
        StationTrustConfig station;
        const std::string address = r.text(t, where, "address", true);
        const std::optional<net::HostPort> parsed = net::parseHostPort(address);
        // Port 0 parses but cannot be dialled, so it is refused here; the listen settings have no
        // such test.
        if (!parsed || parsed->port == 0)
            r.fail(where, "\"address\" must be host:port with a port of 1 to 65535");
        station.address = *parsed;
        where = "station " + address;
        // Pins find their entry by the host's name in any case.
        auto lower = [](std::string text) {
            // The unsigned char parameter matters: tolower is undefined for the negative values a
            // plain char can hold.
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return text;
        };
        // After "Desk:9000", an entry "desk:9000" is a duplicate, but "desk:9001" is another
        // station.
        for (const StationTrustConfig& other : config.stations)
            if (other.address.port == station.address.port &&
                lower(other.address.host) == lower(station.address.host))
                r.fail(where, "given twice");
        const std::string ca = r.text(t, where, "ca", false);
        const std::string fingerprint = r.text(t, where, "fingerprint", false);
        // Equal emptiness means both or neither were given, and both cases are errors.
        if (ca.empty() == fingerprint.empty())
            r.fail(where, "give exactly one of \"ca\" and \"fingerprint\"");
        if (!ca.empty()) {
            station.check.caFile = r.path(ca).string();
            try {
                // Built only to make a bad CA file fail now, with the station named, and then
                // thrown away.
                tls::clientContext(station.check);
            } catch (const std::runtime_error& e) {
                r.fail(where, std::string("\"ca\": ") + e.what());
            }
        } else {
            // The parsed form is stored, not the text as typed; hostConfigToml puts "sha256:" in
            // front of it when writing.
            const std::optional<std::string> pinned = tls::parseFingerprint(fingerprint);
            if (!pinned)
                r.fail(where, "\"fingerprint\" must be sha256:XX:XX:... (32 hex pairs, as "
                              "`screendeck-host tls-init` prints it)");
            station.check.fingerprint = *pinned;
        }
        config.stations.push_back(std::move(station));
    }
}

} // namespace

// Unknown sections are refused before any section is read. The order of the readers decides which
// of several mistakes is reported, since the first one throws and no partial HostConfig gets out.
HostConfig parseHostConfig(std::string_view text, const std::filesystem::path& baseDir,
                           const std::string& sourceName) {
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        // Syntax errors carry a position instead of a section name, as in "host.toml:3:7: ...".
        std::ostringstream why;
        why << sourceName << ":" << e.source().begin.line << ":" << e.source().begin.column << ": "
            << e.description();
        throw ConfigError(why.str());
    }
    Reader r(baseDir, sourceName);
    r.onlyKeys(root, "top level",
               {"log", "module", "service", "connect", "control", "web", "audit", "station"});
    HostConfig config;
    readLog(r, root, config);
    readModules(r, root, config);
    readServices(r, root, config);
    readConnections(r, root, config);
    readControl(r, root, config);
    readWeb(r, root, config);
    readAudit(r, root, config);
    readStations(r, root, config);
    return config;
}

// For "etc/host.toml" the base directory is "etc". For a bare "host.toml" it is empty, so relative
// paths stay relative to the working directory.
HostConfig loadHostConfig(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ConfigError("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parseHostConfig(text.str(), file.parent_path(), file.string());
}

} // namespace kx::host
