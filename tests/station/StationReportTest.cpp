// The state report: passwords masked wherever a record appears (no login
// field at all in a page's report), and any byte a pad sent survives being
// written as one line.
#include "station/StationReport.h"

#include <gtest/gtest.h>

namespace kx::station {
namespace {

TEST(StationReport, MasksPasswordsAndWritesAnyTextAsOneLine) {
    StationState state;
    NetworkVideoSourceRec camera;
    camera.sourceId = "D1";
    camera.password = "cam-pass-9";
    // The byte e9 opens a multi-byte sequence that the line break cuts short, and ff occurs
    // nowhere in UTF-8, so each is invalid by itself.
    camera.label = "caf\xe9\n\xff"; // not UTF-8, with a line break
    state.setLayoutSource("VidframeMain", camera);
    camera.sourceId = "CamA";
    state.addChannel(camera);
    camera.sourceId = "CamB";
    // An empty password is reported as empty, not masked, so a reader of the report can tell a
    // camera without a password from one that has it hidden.
    camera.password.clear();
    state.addChannel(camera);

    const nlohmann::json report = stationReport(
        state, {{3, "127.0.0.1:4001", 0, 0, 0, ""}, {5, "127.0.0.1:4002", 1700000000.5, 12, 1, ""}},
        LoginFields::Masked, 0);
    EXPECT_EQ(report["patternSets"]["VidframeMain"]["positions"]["D1"]["source"]["password"],
              "***");
    EXPECT_EQ(report["channels"]["CamA"]["password"], "***");
    EXPECT_EQ(report["channels"]["CamB"]["password"], "");
    EXPECT_EQ(report["pads"], 2);
    // The whole object is compared, so a field added to or dropped from a pad's entry fails here
    // too.
    EXPECT_EQ(report["linkedPads"][1], nlohmann::json({{"pad", 5},
                                                       {"name", ""},
                                                       {"peer", "127.0.0.1:4002"},
                                                       {"linkedAt", 1700000000.5},
                                                       {"applied", 12},
                                                       {"rejected", 1}}));

    const std::string line = reportLine(report);
    EXPECT_EQ(line.find("cam-pass-9"), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Only printable ASCII may appear, which means that line breaks and all characters beyond
    // ASCII have to be written as JSON escapes.
    for (const char c : line)
        EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << static_cast<int>(c);
    const auto back = nlohmann::json::parse(line);
    // Each invalid byte comes back as U+FFFD, which is ef bf bd in UTF-8, while the line break
    // between them returns unchanged.
    EXPECT_EQ(back["channels"]["CamA"]["label"], "caf\xef\xbf\xbd\n\xef\xbf\xbd");
}

TEST(StationReport, NamesDroppedCamerasByTheCatalogueAndShowsTheRunningTour) {
    StationState state;
    NetworkVideoSourceRec camera;
    camera.sourceId = "CamA";
    camera.address = "127.0.0.11";
    camera.sourceNo = 1;
    camera.label = "Entrance";
    state.addChannel(camera);
    state.addPattern({"Quad", "2x2", "", {"CamA"}});
    state.addTour({"Rounds", 4, 0, {"Quad"}});
    state.switchTour("VidframeMain", "Rounds", 1000);
    // The record keeps CamA's address and sourceNo but has neither its id nor its label, so the
    // name can only come from matching those two fields in the catalogue.
    camera.sourceId = "D2";
    camera.label.clear(); // as a drop gives it
    state.setLayoutSource("VidframeMain", camera);

    const nlohmann::json report = stationReport(state, {}, LoginFields::Omitted, 1001);
    const nlohmann::json& set = report["patternSets"]["VidframeMain"];
    // The position's label is the resolved name, while the source below it still shows the empty
    // label it was given.
    EXPECT_EQ(set["positions"]["D2"]["label"], "Entrance");
    EXPECT_EQ(set["positions"]["D2"]["source"]["label"], "");
    EXPECT_EQ(set["positions"]["D2"]["play"]["mode"], "live");
    EXPECT_EQ(set["grid"], nlohmann::json({{"x", 2}, {"y", 2}}));
    // The tour began at 1000 with a dwell of 4 s, so the next step falls at 1004 although the
    // report is made at 1001. Step and round count from 1, and rounds 0 is a tour without an end.
    EXPECT_EQ(set["tour"], nlohmann::json({{"step", 1},
                                           {"steps", 1},
                                           {"round", 1},
                                           {"rounds", 0},
                                           {"dwell", 4.0},
                                           {"nextAt", 1004.0}}));
}

TEST(StationReport, GivesAPageNoLoginField) {
    StationState state;
    NetworkVideoSourceRec camera;
    camera.sourceId = "D2";
    camera.userName = "viewer-7";
    camera.password = "cam-pass-9";
    camera.label = "Dock";
    state.setLayoutSource("VidframeMain", camera);
    camera.sourceId = "CamA";
    state.addChannel(camera);

    const nlohmann::json report = stationReport(state, {}, LoginFields::Omitted, 0);
    // The same login went in both as a position's source and as a channel, and each place has to
    // leave it out.
    for (const nlohmann::json& record :
         {report["patternSets"]["VidframeMain"]["positions"]["D2"]["source"],
          report["channels"]["CamA"]}) {
        EXPECT_EQ(record["label"], "Dock");
        EXPECT_FALSE(record.contains("userName"));
        EXPECT_FALSE(record.contains("password"));
    }
    const std::string line = reportLine(report);
    // Searching the whole line also catches a login that slipped into some other field, and the
    // second search shows that no mask is left as a hint of one.
    EXPECT_EQ(line.find("viewer-7"), std::string::npos);
    EXPECT_EQ(line.find("***"), std::string::npos);
}

} // namespace
} // namespace kx::station
