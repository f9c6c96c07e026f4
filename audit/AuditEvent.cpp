// Audit events as JSON lines, with times in ISO 8601 UTC.
#include "audit/AuditEvent.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace kx::audit {
namespace {

// Seconds and milliseconds come from the same instant: 1500 ms after the epoch gives 1 and 500,
// hence "1970-01-01T00:00:01.500Z".
std::string isoTime(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const std::time_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[40];
    // strftime has no milliseconds, so they are appended here, padded to three digits: 7 becomes
    // ".007".
    std::snprintf(full, sizeof full, "%.*s.%03ldZ", static_cast<int>(length), text, millis);
    return full;
}

} // namespace

// The ordered type keeps the keys as inserted, so each line starts with the time. Pad and wall
// appear only when set. Line breaks inside values are escaped by the dump, so one event stays on
// one line.
std::string auditLine(const AuditEvent& event) {
    nlohmann::ordered_json line = {
        {"time", isoTime(event.time)},
        {"user", event.user},
        {"address", event.address},
        {"program", event.program},
    };
    if (!event.pad.empty())
        line["pad"] = event.pad;
    if (!event.wall.empty())
        line["wall"] = event.wall;
    line["action"] = event.action;
    line["detail"] = event.detail;
    // Bytes that are not UTF-8 (a peer's text) are replaced, never fatal.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<AuditLineFields> readAuditLine(std::string_view line) {
    // With exceptions off, malformed text such as a half-written line yields a discarded value,
    // which is not an object and so gives nullopt below.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("time") || !parsed["time"].is_string() ||
        !parsed.contains("user") || !parsed["user"].is_string())
        return std::nullopt;
    return AuditLineFields{parsed["time"].get<std::string>(), parsed["user"].get<std::string>()};
}

} // namespace kx::audit
