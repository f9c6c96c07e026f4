// Drag sources from the lines the control input applied: which cameras a pad
// offers, and the drop records they become (the "Ex" kinds only for channels with their own
// ports or login).
#include "demo/ChannelDragSources.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

// Builds what can be dragged from a pad out of command lines, and reads the binary drop records
// back at fixed offsets. The tests start from these lines, fed to learn() by the fixture: two
// channels on Pad1, one on Pad2, and a broken line that must add nothing. Channels and alarms are
// kept per pad, so asking through another pad finds nothing. CamA has ports and a login of its own
// and CamB has neither, which decides the record kind for cameras and alarms alike. A listener is
// told which list changed.
const std::vector<std::string> kScript = {
    R"(sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "" "")",
    R"(sd:AddChannel "Pad1" "CamA" "127.0.0.11" 3514 60006 80 "operator" "s3cret" "Entrance" 7 "" "" "")",
    R"(sd:AddChannel "Pad1" "CamB" "127.0.0.12" 0 0 0 "" "" "" 2 "" "" "")",
    R"(sd:AddChannel "Pad2" "CamC" "127.0.0.13" 0 0 0 "" "" "Gate" 3 "" "" "")",
    R"(sd:AddChannel "Pad1" broken)",
};

// Reads four bytes, lowest first, whatever the byte order of the machine: 66 EA 00 00 gives
// 0xEA66, or 60006. The cast to unsigned char keeps EA from being sign-extended over the upper
// bytes, and at() throws if the record is too short.
int32_t intAt(const std::string& payload, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(payload.at(offset + i));
    return static_cast<int32_t>(value);
}

// Reads a fixed field of two-byte units, low byte first, up to a zero unit or the field's end. The
// offset is in bytes but the length in units, so 101 units span 202 bytes.
std::string textAt(const std::string& payload, size_t offset, size_t units) {
    std::string out; // ASCII is enough here
    for (size_t i = 0; i < units; ++i) {
        const char c = payload.at(offset + 2 * i);
        if (c == '\0' && payload.at(offset + 2 * i + 1) == '\0')
            break;
        out.push_back(c);
    }
    return out;
}

class ChannelDragSourcesTest : public ::testing::Test {
protected:
    ChannelDragSourcesTest() {
        for (const std::string& line : kScript)
            sources.learn(line);
    }
    // Must stay declared before sources, which is constructed from it and destroyed ahead of it.
    boost::asio::io_context loop;
    ChannelDragSources sources{loop, std::chrono::seconds(0)};
};

TEST_F(ChannelDragSourcesTest, OffersEachPadItsChannels) {
    const auto cameras = sources.cameras("Pad1");
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].name, "CamA");
    EXPECT_EQ(cameras[0].label, "Entrance");
    EXPECT_EQ(cameras[1].address, "127.0.0.12");
    EXPECT_EQ(sources.cameras("Pad2").size(), 1u);
    EXPECT_TRUE(sources.cameras("Pad3").empty());
    EXPECT_FALSE(sources.cameraDrop("Pad2", "CamA")) << "another pad's channel";
    EXPECT_FALSE(sources.cameraDrop("Pad1", "CamZ"));

    // A channel given later, as over the control port, is offered at once;
    // one of a name the pad has replaces it.
    std::vector<SourceList> told;
    // Set after the fixture has learnt its lines, so only the three lines below can be told; the
    // config line changes no list.
    sources.setChangeListener([&](SourceList list) { told.push_back(list); });
    sources.learn(R"(sd:AddChannel "Pad3" "CamD" "127.0.0.14" 0 0 0 "" "" "" 4 "" "" "")");
    sources.learn(R"(sd:AddChannel "Pad1" "CamB" "127.0.0.15" 0 0 0 "" "" "Yard" 2 "" "" "")");
    sources.learn(R"(sd:SetConfigInt "default_live_port" 7001)");
    EXPECT_EQ(told, (std::vector<SourceList>{SourceList::Cameras, SourceList::Cameras}));
    ASSERT_EQ(sources.cameras("Pad3").size(), 1u);
    const auto pad1 = sources.cameras("Pad1");
    ASSERT_EQ(pad1.size(), 2u);
    EXPECT_EQ(pad1[1].label, "Yard");
    EXPECT_EQ(pad1[1].address, "127.0.0.15");
}

TEST_F(ChannelDragSourcesTest, CameraRecordsByKind) {
    const auto own = sources.cameraDrop("Pad1", "CamA");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, "CamDataExDrop");
    // The plain record's 1334 bytes, then three 4-byte ports and two texts of 202 bytes: 1334 + 12
    // + 404 = 1750.
    ASSERT_EQ(own->payload.size(), 1750u);
    EXPECT_EQ(intAt(own->payload, 0), 7);
    EXPECT_EQ(textAt(own->payload, 1128, 101), "127.0.0.11");
    EXPECT_EQ(intAt(own->payload, 1334), 80) << "command port first";
    EXPECT_EQ(intAt(own->payload, 1338), 3514);
    EXPECT_EQ(intAt(own->payload, 1342), 60006);
    EXPECT_EQ(textAt(own->payload, 1346, 101), "operator");
    EXPECT_EQ(textAt(own->payload, 1548, 101), "s3cret");

    const auto plain = sources.cameraDrop("Pad1", "CamB");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->kind, "CamDataDrop");
    ASSERT_EQ(plain->payload.size(), 1334u);
    EXPECT_EQ(textAt(plain->payload, 1128, 101), "127.0.0.12");
}

TEST_F(ChannelDragSourcesTest, AlarmsCarryTheirTime) {
    int told = 0;
    sources.setChangeListener([&](SourceList list) { told += list == SourceList::Alarms; });
    EXPECT_FALSE(sources.raiseAlarm("Pad3"));
    ASSERT_TRUE(sources.raiseAlarm("Pad1"));
    ASSERT_TRUE(sources.raiseAlarm("Pad1"));
    EXPECT_EQ(told, 2);
    const auto alarms = sources.alarms("Pad1");
    ASSERT_EQ(alarms.size(), 2u);
    // The first raise took CamA and the second CamB. Index 1 is therefore CamA, whose own ports
    // and login call for the Ex record below.
    EXPECT_EQ(alarms[0].camera, "CamB") << "newest first, cameras in turn";
    EXPECT_TRUE(sources.alarms("Pad2").empty());

    const auto drop = sources.alarmDrop("Pad1", alarms[1].id);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->kind, "AlarmDataExDrop");
    ASSERT_EQ(drop->payload.size(), 848u);
    EXPECT_EQ(textAt(drop->payload, 64, 21), alarms[1].time);
    EXPECT_EQ(textAt(drop->payload, 230, 101), "127.0.0.11");
    EXPECT_EQ(textAt(drop->payload, 444, 101), "operator");
    const auto plain = sources.alarmDrop("Pad1", alarms[0].id);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->kind, "AlarmDataDrop");
    EXPECT_FALSE(sources.alarmDrop("Pad2", alarms[0].id));

    // Acknowledged it stays, marked; cleared it goes; only on its own pad.
    EXPECT_FALSE(sources.acknowledgeAlarm("Pad2", alarms[0].id));
    EXPECT_TRUE(sources.acknowledgeAlarm("Pad1", alarms[0].id));
    EXPECT_TRUE(sources.alarms("Pad1")[0].acknowledged);
    EXPECT_FALSE(sources.alarms("Pad1")[1].acknowledged);
    EXPECT_FALSE(sources.clearAlarm("Pad2", alarms[1].id));
    EXPECT_TRUE(sources.clearAlarm("Pad1", alarms[1].id));
    EXPECT_FALSE(sources.clearAlarm("Pad1", alarms[1].id));
    ASSERT_EQ(sources.alarms("Pad1").size(), 1u);
    EXPECT_EQ(sources.alarms("Pad1")[0].id, alarms[0].id);
    // Two raises, one acknowledgement and one clearing; the refused calls told nothing.
    EXPECT_EQ(told, 4);
}

} // namespace
} // namespace kx::host
