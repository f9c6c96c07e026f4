// Writing a host configuration with toml++, section by section in the order
// loadHostConfig reads them.
#include "runtime/HostConfigToml.h"

#include <sstream>

#include <toml++/toml.h>

namespace kx::host {
namespace {

// Writes a HostConfig back as TOML text, leaving out settings whose empty value means "not given".
// Each section is formatted as a small document of its own and appended to the text, because a
// single toml::table would sort the sections by name. Tokens appear only as comment lines saying
// whether one is set, so text read back through parseHostConfig lacks them. Paths come out as the
// reader resolved them, not as they were first typed.
std::string formatted(const toml::table& table) {
    std::ostringstream out;
    // A blank line after each section, as a person writes them.
    out << toml::toml_formatter(table, toml::format_flags::none) << "\n\n";
    return out.str();
}

// One [[name]] section per table.
std::string arrayOfTables(const std::string& name, const std::vector<toml::table>& tables) {
    toml::array array;
    // The tables are copied, as the list is const. Callers skip empty lists, so sections without
    // entries leave no trace.
    for (const toml::table& table : tables)
        array.push_back(table);
    toml::table root;
    root.insert(name, std::move(array));
    return formatted(root);
}

std::string section(const std::string& name, toml::table table) {
    toml::table root;
    root.insert(name, std::move(table));
    return formatted(root);
}

// Writes both keys or neither, the only forms serverFiles accepts.
void putTls(toml::table& table, const std::optional<tls::ServerFiles>& files) {
    if (!files)
        return;
    table.insert("tls_certificate", files->certificate);
    table.insert("tls_key", files->key);
}

// A token is a secret: only whether there is one.
std::string tokenNote(const char* what, const std::string& token, const char* withoutOne) {
    // Gives for instance "# [web] token: set (not shown)"; the leading # makes a TOML parser skip
    // the line.
    return std::string("# ") + what + ": " + (token.empty() ? withoutOne : "set (not shown)") +
           "\n";
}

} // namespace

std::string hostConfigToml(const HostConfig& config) {
    std::string text;
    toml::table log;
    if (!config.log.level.empty())
        log.insert("level", config.log.level);
    if (!config.log.propertiesFile.empty())
        log.insert("config", config.log.propertiesFile);
    // An empty [log] would say nothing, so it is left out.
    if (!log.empty())
        text += section("log", std::move(log));

    std::vector<toml::table> modules;
    for (const ModuleConfig& module : config.modules) {
        toml::table table{{"name", module.name}};
        if (!module.library.empty())
            table.insert("library", module.library);
        modules.push_back(std::move(table));
    }
    if (!modules.empty())
        text += arrayOfTables("module", modules);

    std::vector<toml::table> services;
    for (const ServiceConfig& service : config.services) {
        toml::table table{
            {"name", service.name}, {"module", service.module}, {"class", service.className}};
        if (!service.options.empty()) {
            toml::table options;
            for (const auto& [key, value] : service.options)
                options.insert(key, value);
            // Inline form keeps the options within their entry, as options = { ... }, instead of
            // under a separate [service.options] header.
            options.is_inline(true);
            table.insert("options", std::move(options));
        }
        services.push_back(std::move(table));
    }
    if (!services.empty())
        text += arrayOfTables("service", services);

    std::vector<toml::table> connections;
    // "via" is written even for the default, so the output shows how each pair is wired.
    for (const ConnectionConfig& connection : config.connections)
        connections.push_back(toml::table{{"from", connection.from.text()},
                                          {"to", connection.to.text()},
                                          {"via", connection.inProcess ? "peer" : "shell"}});
    if (!connections.empty())
        text += arrayOfTables("connect", connections);

    const ControlConfig& control = config.control;
    toml::table controlTable;
    if (control.endpoint)
        controlTable.insert("endpoint", control.endpoint->text());
    if (!control.startup.empty()) {
        // Lines that came from a startup_file are written here as well, since HostConfig does not
        // record where a line came from.
        toml::array lines;
        for (const std::string& line : control.startup)
            lines.push_back(line);
        controlTable.insert("startup", std::move(lines));
    }
    if (control.listen)
        controlTable.insert("listen", net::formatHostPort(*control.listen));
    // Written unconditionally, so [control] appears even when nothing else in it is set. TOML
    // integers are signed 64-bit, hence the cast.
    controlTable.insert("max_clients", static_cast<int64_t>(control.maxClients));
    putTls(controlTable, control.tls);
    text += tokenNote("[control] token", control.token, "none (the port stays closed)");
    text += section("control", std::move(controlTable));

    // readWeb insists on "listen", so a [web] section without it could not be read back.
    if (config.web.listen) {
        toml::table web{{"listen", net::formatHostPort(*config.web.listen)}};
        putTls(web, config.web.tls);
        if (!config.web.usersFile.empty())
            web.insert("users", config.web.usersFile);
        text += tokenNote("[web] token", config.web.token, "a random one per run");
        text += section("web", std::move(web));
    }

    if (!config.audit.file.empty())
        text += section("audit",
                        toml::table{{"file", config.audit.file},
                                    {"max_bytes", static_cast<int64_t>(config.audit.maxBytes)}});

    std::vector<toml::table> stations;
    for (const StationTrustConfig& station : config.stations) {
        toml::table table{{"address", net::formatHostPort(station.address)}};
        // Exactly one of the two is set by readStations, so an empty caFile means there is a
        // fingerprint to write.
        if (!station.check.caFile.empty())
            table.insert("ca", station.check.caFile);
        else
            table.insert("fingerprint", "sha256:" + station.check.fingerprint);
        stations.push_back(std::move(table));
    }
    if (!stations.empty())
        text += arrayOfTables("station", stations);
    return text;
}

} // namespace kx::host
