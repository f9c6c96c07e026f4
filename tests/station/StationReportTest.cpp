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
    camera.label = "caf\xe9\n\xff"; // not UTF-8, with a line break
    state.setLayoutSource("VidframeMain", camera);
    camera.sourceId = "CamA";
    state.addChannel(camera);
    camera.sourceId = "CamB";
    camera.password.clear();
    state.addChannel(camera);

    const nlohmann::json report =
        stationReport(state, {{3, "127.0.0.1:4001"}, {5, "127.0.0.1:4002", 1700000000.5, 12, 1}},
                      LoginFields::Masked);
    EXPECT_EQ(report["patternSets"]["VidframeMain"]["positions"]["D1"]["source"]["password"],
              "***");
    EXPECT_EQ(report["channels"]["CamA"]["password"], "***");
    EXPECT_EQ(report["channels"]["CamB"]["password"], "");
    EXPECT_EQ(report["pads"], 2);
    EXPECT_EQ(report["linkedPads"][1], nlohmann::json({{"pad", 5},
                                                       {"peer", "127.0.0.1:4002"},
                                                       {"linkedAt", 1700000000.5},
                                                       {"applied", 12},
                                                       {"rejected", 1}}));

    const std::string line = reportLine(report);
    EXPECT_EQ(line.find("cam-pass-9"), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    for (const char c : line)
        EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << static_cast<int>(c);
    const auto back = nlohmann::json::parse(line);
    EXPECT_EQ(back["channels"]["CamA"]["label"], "caf\xef\xbf\xbd\n\xef\xbf\xbd");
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

    const nlohmann::json report = stationReport(state, {}, LoginFields::Omitted);
    for (const nlohmann::json& record :
         {report["patternSets"]["VidframeMain"]["positions"]["D2"]["source"],
          report["channels"]["CamA"]}) {
        EXPECT_EQ(record["label"], "Dock");
        EXPECT_FALSE(record.contains("userName"));
        EXPECT_FALSE(record.contains("password"));
    }
    const std::string line = reportLine(report);
    EXPECT_EQ(line.find("viewer-7"), std::string::npos);
    EXPECT_EQ(line.find("***"), std::string::npos);
}

} // namespace
} // namespace kx::station
