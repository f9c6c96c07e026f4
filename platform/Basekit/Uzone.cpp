// Time-zone converters on ICU: a zone made by name and a Gregorian calendar
// in that zone that turns a strict local date-time text into seconds since
// the epoch. The calendar is reused between calls, so a converter must not be
// shared between threads.
#include "Basekit/Uzone.h"

#include <ace/Time_Value.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kx {
namespace {

constexpr std::string_view kDefaultZoneName = "<DefaultTimeZone>";

struct LocalDateTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitsAt(const char* text, size_t offset, size_t count) {
    int value = 0;
    for (size_t i = offset; i < offset + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Accepts exactly "YYYY-MM-DD HH:MM:SS" naming a real day and time of day.
// The text is read one character at a time against the form, so a short text
// ends the match at its NUL and nothing past it is read.
std::optional<LocalDateTime> parseLocalDateTime(const char* text) {
    constexpr std::string_view kForm = "0000-00-00 00:00:00";
    if (text == nullptr)
        return std::nullopt;
    for (size_t i = 0; i < kForm.size(); ++i) {
        bool matches = kForm[i] == '0' ? isDigit(text[i]) : text[i] == kForm[i];
        if (!matches)
            return std::nullopt;
    }
    if (text[kForm.size()] != '\0')
        return std::nullopt;

    LocalDateTime local{digitsAt(text, 0, 4),  digitsAt(text, 5, 2),  digitsAt(text, 8, 2),
                        digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2)};
    // The calendar is lenient (it would read 02-30 as 03-02), so the day is
    // checked here, against the same proleptic Gregorian rules it uses.
    std::chrono::year_month_day date{std::chrono::year(local.year),
                                     std::chrono::month(static_cast<unsigned>(local.month)),
                                     std::chrono::day(static_cast<unsigned>(local.day))};
    if (!date.ok() || local.hour > 23 || local.minute > 59 || local.second > 59)
        return std::nullopt;
    return local;
}

class IcuZoneConverter final : public Uzone {
public:
    IcuZoneConverter(std::string zoneId, std::unique_ptr<icu::GregorianCalendar> calendar)
        : zoneId_(std::move(zoneId)), calendar_(std::move(calendar)) {}

    bool textToTimeValue(const char* text, ACE_Time_Value* result) override {
        if (result == nullptr)
            return false;
        std::optional<LocalDateTime> local = parseLocalDateTime(text);
        if (!local)
            return false;

        calendar_->clear();
        calendar_->set(UCAL_EXTENDED_YEAR, local->year);
        calendar_->set(UCAL_MONTH, local->month - 1);
        calendar_->set(UCAL_DATE, local->day);
        calendar_->set(UCAL_HOUR_OF_DAY, local->hour);
        calendar_->set(UCAL_MINUTE, local->minute);
        calendar_->set(UCAL_SECOND, local->second);
        // At a daylight-saving change the lenient calendar decides: a time in
        // the gap is read with the offset in force before it (02:30 on a
        // spring-forward night becomes 03:30 summer time), and a time that
        // occurs twice is read as the later one (standard time).
        UErrorCode status = U_ZERO_ERROR;
        UDate millis = calendar_->getTime(status);
        if (U_FAILURE(status))
            return false;
        result->set(static_cast<time_t>(std::floor(millis / 1000.0)), 0);
        return true;
    }

    const std::string& getZoneId() const override { return zoneId_; }

private:
    std::string zoneId_;
    std::unique_ptr<icu::GregorianCalendar> calendar_;
};

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::unique_ptr<icu::TimeZone> createZone(std::string_view name) {
    // The host zone is detected afresh rather than taken from ICU's cached
    // default, so a converter follows TZ as it is when the converter is made.
    // Whatever ICU detects is accepted, "Etc/Unknown" included: for an empty
    // or unrecognised TZ it falls back to a zero offset, as the C library does.
    if (name == kDefaultZoneName) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        if (host == nullptr)
            throw std::runtime_error("cannot detect the host time zone");
        return host;
    }

    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()))));
    // ICU answers a name it does not know with the unknown zone, not an error.
    icu::UnicodeString id;
    if (zone == nullptr || zone->getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        throw std::invalid_argument("unknown time zone \"" + std::string(name) + "\"");
    return zone;
}

} // namespace

std::unique_ptr<Uzone> Common_createUzone(const char* zoneName) {
    std::string_view name = zoneName == nullptr ? std::string_view() : zoneName;
    std::unique_ptr<icu::TimeZone> zone = createZone(name);
    icu::UnicodeString id;
    zone->getID(id);
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(*zone, icu::Locale::getRoot(), status);
    // Proleptic Gregorian throughout, matching the day check of the parser;
    // ICU otherwise switches to the Julian calendar before 1582.
    calendar->setGregorianChange(U_DATE_MIN, status);
    if (U_FAILURE(status))
        throw std::runtime_error("cannot make a calendar for time zone \"" + std::string(name) +
                                 "\": " + u_errorName(status));
    return std::make_unique<IcuZoneConverter>(toUtf8(id), std::move(calendar));
}

} // namespace kx
