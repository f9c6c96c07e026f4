// One entry of the audit trail and its line:
//   {"time":"2026-12-26T12:00:00.123Z","user":"alice","address":"127.0.0.1",
//    "program":"screendeck-host","pad":"Desk1","action":"event","detail":"..."}
// ("wall" in place of "pad" for a wall). Callers never put a password or a
// token in any field: the trail is read by more people than the secrets are.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kx::audit {

struct AuditEvent {
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    std::string user;
    std::string address;
    std::string program;
    std::string pad;  // empty when the event is not about a pad
    std::string wall; // empty when the event is not about a wall
    std::string action;
    std::string detail;
};

// The event as one line of JSON, without the newline.
std::string auditLine(const AuditEvent& event);

// The fields of a line of the trail that a reader filters on; null for a
// line that is not one.
struct AuditLineFields {
    std::string time;
    std::string user;
};
std::optional<AuditLineFields> readAuditLine(std::string_view line);

} // namespace kx::audit
