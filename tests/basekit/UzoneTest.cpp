// Time-zone converters: local date-time texts read in named zones and in the
// process's zone as TZ sets it, malformed texts that must leave the value
// alone, and unknown zones.
#include "Basekit/Uzone.h"

#include <ace/Time_Value.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace kx {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The zone reads text as exactly these seconds; no fraction of what the value
// held before is left.
void expectReads(Uzone& zone, const char* text, time_t seconds) {
    ACE_Time_Value value(5, 123);
    ASSERT_TRUE(zone.textToTimeValue(text, &value));
    EXPECT_EQ(value.sec(), seconds);
    EXPECT_EQ(value.usec(), 0);
}

// Sets TZ for one test and puts the old value back afterwards.
class DefaultZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            savedTz_ = tz;
    }
    void TearDown() override {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> savedTz_;
};

TEST_F(DefaultZoneTest, FollowsTzAtCreation) {
    struct Case {
        const char* tz;
        const char* text;
        time_t seconds;
        const char* zoneId;
    };
    // One after another in one process: a converter that took ICU's cached
    // default would keep the first zone.
    const Case cases[] = {
        {"UTC", "2009-03-07 08:05:00", 1236413100, "UTC"},
        {"Asia/Taipei", "2009-03-07 08:05:00", 1236384300, "Asia/Taipei"},
        {"America/New_York", "2009-07-01 12:00:00", 1246464000, "America/New_York"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        std::unique_ptr<Uzone> zone = Common_createUzone("<DefaultTimeZone>");
        EXPECT_EQ(zone->getZoneId(), c.zoneId);
        expectReads(*zone, c.text, c.seconds);
    }
}

TEST(UzoneTest, ReadsLocalTimeOfNamedZone) {
    struct Case {
        const char* zone;
        const char* text;
        time_t seconds;
        const char* why;
    };
    const Case cases[] = {
        {"GMT+0:00", "2009-03-07 08:05:00", 1236413100, "custom id for UTC"},
        {"Asia/Taipei", "2009-03-07 08:05:00", 1236384300, "UTC+8, no daylight saving"},
        {"GMT+0:00", "1970-01-01 00:00:00", 0, "the epoch"},
        {"GMT+0:00", "1969-12-31 23:59:59", -1, "before the epoch"},
        {"GMT+0:00", "2024-02-29 23:59:59", 1709251199, "leap day"},
        {"GMT+0:00", "0000-01-01 00:00:00", -62167219200, "proleptic Gregorian, not Julian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        expectReads(*Common_createUzone(c.zone), c.text, c.seconds);
    }
}

TEST(UzoneTest, MalformedTextLeavesValueUnchanged) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, "null text"},
        {"", "empty"},
        {"2009-03-07", "date only"},
        {"2009-03-07 08:05", "no seconds"},
        {"2009-03-07 08:05:00 ", "trailing blank"},
        {" 2009-03-07 08:05:00", "leading blank"},
        {"2009-3-07 08:05:00", "month not zero-padded"},
        {"2009/03/07 08:05:00", "wrong date separator"},
        {"2009-03-07T08:05:00", "T between date and time"},
        {"2009-03-07 08:05:0x", "letter in the seconds"},
        {"+009-03-07 08:05:00", "sign in the year"},
        {"2009-00-07 08:05:00", "month 0"},
        {"2009-13-07 08:05:00", "month 13"},
        {"2009-03-00 08:05:00", "day 0"},
        {"2009-04-31 08:05:00", "April 31"},
        {"2009-02-29 08:05:00", "February 29 of a common year"},
        {"1900-02-29 08:05:00", "1900 is not a leap year"},
        {"2009-03-07 24:00:00", "hour 24"},
        {"2009-03-07 08:60:00", "minute 60"},
        {"2009-03-07 08:05:60", "leap second"},
    };
    std::unique_ptr<Uzone> zone = Common_createUzone("GMT+0:00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ACE_Time_Value value(42, 7);
        EXPECT_FALSE(zone->textToTimeValue(c.text, &value));
        EXPECT_EQ(value, ACE_Time_Value(42, 7));
    }
    EXPECT_FALSE(zone->textToTimeValue("2009-03-07 08:05:00", nullptr));
}

TEST(UzoneTest, UnknownZoneThrowsNamingIt) {
    EXPECT_THAT([] { Common_createUzone("Nowhere/Imaginary"); },
                ThrowsMessage<std::invalid_argument>(HasSubstr("Nowhere/Imaginary")));
    // ICU's own answer for an unknown name is not a zone either.
    EXPECT_THROW(Common_createUzone("Etc/Unknown"), std::invalid_argument);
    EXPECT_THROW(Common_createUzone(""), std::invalid_argument);
    EXPECT_THROW(Common_createUzone(nullptr), std::invalid_argument);
}

} // namespace
} // namespace kx
