// The times the module sends to a station, through the scenario harness: a
// picked seek date and time read in the local zone, and a dropped alarm's
// time read as UTC, in several zones. The expected seconds are those of the
// IANA zone data (Python's zoneinfo); for a time the wire's unsigned 32-bit
// seconds cannot carry, the nearest one it can, and for a time that cannot be
// read, 0; either way after a WARN naming the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Panelkit/DropRecord.h"
#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdComposer.h"
#include "harness/HarnessOutput.h"
#include "harness/ScenarioRunner.h"

namespace kx {
namespace {

using ::testing::HasSubstr;

// What one case printed: the seconds of its seek, and its WARN lines.
struct Sent {
    std::string seconds;
    std::string warnings;
};

// Runs a pad "Gate" with its video box connected and D3 active in zone tz,
// then the case's lines, and reads the last PlaySeek.
Sent run(const char* tz, const std::vector<std::string>& lines) {
    const std::optional<std::string> savedTz =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    setenv("TZ", tz, 1);
    std::ostringstream stream;
    {
        harness::HarnessOutput output(stream);
        auto capture = std::make_unique<harness::LogCapture>(output);
        std::unique_ptr<ICmdServiceFactory> factory = ScreenDeck_createScreenDeckServiceFactory();
        auto runner = std::make_unique<harness::ScenarioRunner>(factory.get(), output);
        runner->runLine(R"(Ctrl sd:AddScreenDeckWindow "Gate" 0 0 640 480 "H" "")");
        runner->runLine("@connect VfCtrl.Gate");
        runner->runLine(R"(PkCtrl pk:OnEvent "Gate.LayoutD3" "Gate.SetFocus")");
        for (const std::string& line : lines)
            runner->runLine(line);
        capture.reset();
        output.mute();
        runner.reset();
    }
    if (savedTz)
        setenv("TZ", savedTz->c_str(), 1);
    else
        unsetenv("TZ");

    Sent sent;
    std::istringstream printed(stream.str());
    for (std::string line; std::getline(printed, line);) {
        if (line.rfind("WARN ", 0) == 0)
            sent.warnings += line + '\n';
        const size_t seek = line.find("vf:PlaySeek ");
        if (seek != std::string::npos) {
            // vf:PlaySeek "<set>" "<position>" <seconds> <milliseconds> ...
            std::istringstream tokens(line.substr(seek));
            std::string word, set, position;
            tokens >> word >> set >> position >> sent.seconds;
        }
    }
    return sent;
}

// The composed event as a scenario line for the widget endpoint.
std::string widgetEvent(const CmdComposer& composer) {
    std::string line = "PkCtrl ";
    line += composer.line();
    return line;
}

// The picker answers for date "Y M D" and time "h m s" (fields as given, so
// that impossible ones can be picked).
std::vector<std::string> picked(int year, int month, int day, int hour, int minute, int second) {
    const auto answer = [](const std::string& picker, const std::vector<int>& fields) {
        CmdComposer composer;
        composer.beginCmd("pk:DateTimePicker_QueryValueResult");
        composer.writeStr("Gate." + picker);
        composer.writeStr("Gate." + picker);
        for (int field : fields)
            composer.writeInt(field);
        composer.writeStr("");
        composer.endCmd();
        return widgetEvent(composer);
    };
    return {answer("SeekDate", {year, month, 0, day, 0, 0, 0, 0}),
            answer("SeekTime", {0, 0, 0, 0, hour, minute, second, 0})};
}

// An alarm with this event time dropped on D6.
std::vector<std::string> alarmAt(const std::u16string& eventTime) {
    const DropLayout& layout = dropLayout(DropKind::Alarm);
    std::string record(layout.size, '\0');
    writeDropText(record, *layout.find(DropField::EventTime), eventTime);
    writeDropText(record, *layout.find(DropField::Address), u"127.0.0.7");
    CmdComposer composer;
    composer.beginCmd("pk:DragDrop_DropData");
    composer.writeStr("Gate.LayoutD6.DropTarget");
    composer.writeStr("Gate.LayoutD6.AlarmDataDrop");
    composer.writeBytes(record.data(), record.size());
    composer.writeInt(static_cast<int32_t>(record.size()));
    composer.endCmd();
    return {widgetEvent(composer)};
}

struct Case {
    const char* tz;
    std::vector<std::string> lines;
    const char* seconds;
    const char* warning; // a part of the WARN line, or null for none
};

void expectSent(const Case& c) {
    const Sent sent = run(c.tz, c.lines);
    EXPECT_EQ(sent.seconds, c.seconds);
    if (c.warning != nullptr)
        EXPECT_THAT(sent.warnings, HasSubstr(c.warning));
    else
        EXPECT_EQ(sent.warnings, "");
}

TEST(WireTimesTest, PickedSeekTimes) {
    const Case cases[] = {
        {"UTC", picked(1970, 1, 1, 0, 0, 0), "0", nullptr},
        {"Asia/Taipei", picked(1970, 1, 1, 8, 0, 0), "0", nullptr},
        {"UTC", picked(2106, 2, 7, 6, 28, 15), "4294967295", nullptr},
        {"America/New_York", picked(2106, 2, 7, 1, 28, 15), "4294967295", nullptr},
        {"Asia/Kolkata", picked(2038, 1, 19, 8, 44, 8), "2147483648", nullptr},
        // A time in a spring-forward gap reads with the offset before it;
        // one that occurs twice reads as its second occurrence.
        {"Europe/Berlin", picked(2009, 3, 29, 2, 30, 0), "1238290200", nullptr},
        {"Europe/Berlin", picked(2009, 10, 25, 2, 30, 0), "1256434200", nullptr},
        {"Australia/Sydney", picked(2009, 10, 4, 2, 30, 0), "1254587400", nullptr},
        {"Australia/Sydney", picked(2009, 4, 5, 2, 30, 0), "1238862600", nullptr},
        // Outside the wire's range: the nearest time it carries.
        {"UTC", picked(1969, 12, 31, 23, 59, 59), "0", "\"1969-12-31 23:59:59\" is before 1970"},
        {"Asia/Taipei", picked(1970, 1, 1, 7, 59, 59), "0", "\"1970-01-01 07:59:59\" is before"},
        {"UTC", picked(0, 1, 1, 0, 0, 0), "0", "\"0000-01-01 00:00:00\" is before 1970"},
        {"UTC", picked(2106, 2, 7, 6, 28, 16), "4294967295", "\"2106-02-07 06:28:16\" is after"},
        {"America/New_York", picked(2106, 2, 7, 1, 28, 16), "4294967295", "is after"},
        {"Pacific/Auckland", picked(9999, 12, 31, 23, 59, 59), "4294967295", "is after"},
        // Unreadable: the seek still goes out, at 0.
        {"UTC", picked(2009, 13, 1, 0, 0, 0), "0", "Unreadable time \"2009-13-01 00:00:00\""},
        {"UTC", picked(2009, 2, 30, 0, 0, 0), "0", "Unreadable time \"2009-02-30 00:00:00\""},
        {"UTC", picked(10000, 1, 1, 0, 0, 0), "0", "Unreadable time \"10000-01-01 00:00:00\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.lines[0]);
        expectSent(c);
    }
}

TEST(WireTimesTest, AlarmTimesAreUtcInEveryZone) {
    const Case cases[] = {
        {"Asia/Taipei", alarmAt(u"2009-03-07 08:05:00"), "1236413100", nullptr},
        {"America/Sao_Paulo", alarmAt(u"2106-02-07 06:28:15"), "4294967295", nullptr},
        {"Asia/Taipei", alarmAt(u"1969-12-31 23:59:59"), "0", "\"1969-12-31 23:59:59\" is before"},
        {"UTC", alarmAt(u"0000-01-01 00:00:00"), "0", "\"0000-01-01 00:00:00\" is before"},
        {"Europe/Berlin", alarmAt(u"2106-02-07 06:28:16"), "4294967295", "is after"},
        {"UTC", alarmAt(u"2009-13-01 00:00:00"), "0", "Unreadable time \"2009-13-01 00:00:00\""},
        {"UTC", alarmAt(u"2009-02-30 08:05:00"), "0", "Unreadable time \"2009-02-30 08:05:00\""},
        {"UTC", alarmAt(u""), "0", "Unreadable time \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        expectSent(c);
    }
}

} // namespace
} // namespace kx
