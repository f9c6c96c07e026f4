// The local zone's name and offset, from TZ or the system's zone link.
#include "station/StationTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace kx::station {

namespace {

// The IANA name when TZ or /etc/localtime gives one; empty otherwise.
std::string zoneName() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string_view name(tz);
        if (name.front() == ':')
            name.remove_prefix(1);
        // A rule such as "CET-1CEST" names no zone a browser knows.
        return name.find('/') != std::string_view::npos || name == "UTC" ? std::string(name)
                                                                         : std::string();
    }
    std::error_code error;
    const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
    constexpr std::string_view kZoneInfo = "zoneinfo/";
    const size_t at = target.find(kZoneInfo);
    return error || at == std::string::npos ? std::string() : target.substr(at + kZoneInfo.size());
}

} // namespace

TimeZoneInfo stationTimeZone(double when) {
    const std::time_t seconds = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    TimeZoneInfo zone;
    zone.offset = static_cast<int>(local.tm_gmtoff);
    zone.abbreviation = local.tm_zone != nullptr ? local.tm_zone : "";
    zone.name = zoneName();
    if (zone.name.empty())
        zone.name = zone.abbreviation;
    return zone;
}

} // namespace kx::station
