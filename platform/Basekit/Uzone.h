// Time-zone converter, made by zone name: reads local date-time texts of its
// zone as points in time.
#pragma once

#include <memory>
#include <string>

class ACE_Time_Value;

namespace kx {

class Uzone {
public:
    virtual ~Uzone() = default;

    // Reads "YYYY-MM-DD HH:MM:SS" (zero-padded) as a time of this zone and
    // stores seconds and microseconds since the epoch in *result. A text that
    // does not have that form leaves *result unchanged and returns false.
    // At a daylight-saving change a time in the spring-forward gap is read
    // with the offset in force before the change (02:30 becomes 03:30 summer
    // time), and a time that occurs twice as its second occurrence (standard
    // time).
    virtual bool textToTimeValue(const char* text, ACE_Time_Value* result) = 0;

    // The zone's canonical ICU identifier, e.g. "Europe/Berlin" or "GMT".
    virtual const std::string& getZoneId() const = 0;
};

// Makes a converter for a zone: an IANA name, a custom id such as "GMT+0:00",
// or "<DefaultTimeZone>" for the process's default zone (which follows TZ).
// Throws std::invalid_argument naming the zone when ICU does not know it.
std::unique_ptr<Uzone> Common_createUzone(const char* zoneName);

} // namespace kx
