// H.264 out of RTP as the station's own client unpacks it: the three kinds
// of packet cameras send joined into length-prefixed access units, pictures
// after a lost packet held back to the next key frame, the decoder
// configuration from the stream's parameter sets, and the picture size read
// from real encoders' sequence parameter sets.
#include "station/video/H264Depacketiser.h"
#include "station/video/H264Sps.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::station::video {
namespace {

struct Unit {
    std::string bytes;
    bool keyFrame;
    uint64_t rtpTime;
};

std::string rtp(uint16_t sequence, uint32_t timestamp, bool marker, const std::string& payload) {
    std::string packet = {'\x80', static_cast<char>(marker ? 0xe0 : 0x60),
                          static_cast<char>(sequence >> 8), static_cast<char>(sequence & 0xff)};
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(static_cast<char>(timestamp >> shift & 0xff));
    packet += std::string("\x12\x34\x56\x78", 4); // SSRC
    return packet + payload;
}

std::string prefixed(const std::string& unit) {
    const size_t n = unit.size();
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16 & 0xff),
                       static_cast<char>(n >> 8 & 0xff), static_cast<char>(n & 0xff)} +
           unit;
}

const std::string kSps("\x67\x42\xc0\x1f\xd9\x00\x50\x05\xbb\x01\x6a\x02\x02\x02\x80\x00\x00\x03"
                       "\x00\x80\x00\x00\x1e\x47\x8c\x19\x24",
                       27);
const std::string kPps("\x68\xcb\x83\xcb\x20", 5);
const std::string kIdr("\x65\x88\x84\x00\x33\xff", 6);
const std::string kSlice("\x41\x9a\x02\x03", 4);

class H264DepacketiserTest : public ::testing::Test {
protected:
    std::vector<Unit> units;
    H264Depacketiser depacketiser{[this](const AccessUnit& unit) {
        units.push_back({std::string(unit.bytes), unit.keyFrame, unit.rtpTime});
    }};
};

TEST_F(H264DepacketiserTest, JoinsSingleStapAAndFuAPacketsIntoAccessUnits) {
    // A key frame: SPS and PPS aggregated, the IDR slice in three fragments.
    std::string stap = "\x18";
    for (const std::string* unit : {&kSps, &kPps})
        stap += std::string{static_cast<char>(unit->size() >> 8),
                            static_cast<char>(unit->size() & 0xff)} +
                *unit;
    ASSERT_TRUE(depacketiser.push(rtp(7, 1000, false, stap)));
    const char indicator = '\x7c'; // FU-A, NRI 3
    ASSERT_TRUE(
        depacketiser.push(rtp(8, 1000, false, std::string{indicator, '\x85'} + "\x88\x84")));
    ASSERT_TRUE(
        depacketiser.push(rtp(9, 1000, false, std::string{indicator, '\x05', '\x00', '\x33'})));
    ASSERT_TRUE(depacketiser.push(rtp(10, 1000, true, std::string{indicator, '\x45', '\xff'})));
    // Then a picture in one packet, and one whose camera left the marker
    // out: it ends where the next timestamp begins.
    ASSERT_TRUE(depacketiser.push(rtp(11, 4600, true, kSlice)));
    ASSERT_TRUE(depacketiser.push(rtp(12, 8200, false, kSlice)));
    ASSERT_TRUE(depacketiser.push(rtp(13, 11800, false, kSlice)));
    // A packet with nothing in it still counts, and its marker ends the picture.
    ASSERT_TRUE(depacketiser.push(rtp(14, 11800, true, "")));
    ASSERT_TRUE(depacketiser.push(rtp(15, 15400, true, kSlice)));

    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[0].bytes, prefixed(kSps) + prefixed(kPps) + prefixed(kIdr));
    EXPECT_TRUE(units[0].keyFrame);
    for (size_t i = 1; i < units.size(); ++i) {
        EXPECT_EQ(units[i].bytes, prefixed(kSlice));
        EXPECT_FALSE(units[i].keyFrame);
        EXPECT_EQ(units[i].rtpTime - units[i - 1].rtpTime, 3600u);
    }
    EXPECT_EQ(depacketiser.avcConfig(), std::string("\x01\x42\xc0\x1f\xff\xe1\x00\x1b", 8) + kSps +
                                            std::string("\x01\x00\x05", 3) + kPps);
}

TEST_F(H264DepacketiserTest, AfterALostPacketWaitsForTheNextKeyFrame) {
    depacketiser.push(rtp(1, 0, true, kIdr));
    depacketiser.push(rtp(2, 3600, false, std::string{'\x5c', '\x81'} + "\x9a"));
    // Sequence 3, the middle of the picture, never comes.
    depacketiser.push(rtp(4, 3600, true, std::string{'\x5c', '\x41'} + "\x02"));
    depacketiser.push(rtp(5, 7200, true, kSlice));
    depacketiser.push(rtp(6, 10800, true, kIdr));
    depacketiser.push(rtp(7, 14400, true, kSlice));
    ASSERT_EQ(units.size(), 3u);
    EXPECT_TRUE(units[0].keyFrame);
    EXPECT_TRUE(units[1].keyFrame);
    EXPECT_EQ(units[1].rtpTime, 10800u);
    EXPECT_EQ(units[2].rtpTime, 14400u);
}

TEST_F(H264DepacketiserTest, TimestampsRunOnAcrossTheirWrap) {
    depacketiser.push(rtp(65535, 0xffffff00u, true, kIdr));
    depacketiser.push(rtp(0, 0x00000d10u, true, kSlice));
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].rtpTime - units[0].rtpTime, 0xe10u);
}

TEST_F(H264DepacketiserTest, RefusesWhatIsNoRtpAndHasNoConfigurationWithoutBoth) {
    EXPECT_FALSE(depacketiser.push("$abc"));
    EXPECT_FALSE(depacketiser.push(std::string(12, '\0'))); // version 0
    EXPECT_TRUE(depacketiser.avcConfig().empty());
    depacketiser.addParameterSet(kSps);
    EXPECT_TRUE(depacketiser.avcConfig().empty()) << "no PPS yet";
    depacketiser.addParameterSet(kPps);
    EXPECT_FALSE(depacketiser.avcConfig().empty());
    // A STAP-A whose sizes run past its end gives what fits, nothing more.
    EXPECT_TRUE(depacketiser.push(
        rtp(1, 0, true, std::string("\x18\x00\x06", 3) + kIdr + std::string("\x00\x40\x41", 3))));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes, prefixed(kIdr));
}

TEST(H264SpsTest, ReadsThePictureSizeOfRealEncodersParameterSets) {
    struct Case {
        const char* name;
        std::string sps;
        int width;
        int height;
    };
    const Case cases[] = {
        {"baseline 720p", kSps, 1280, 720},
        {"high 1080p, cropped from 1088",
         std::string("\x67\x64\x00\x28\xac\xd9\x40\x78\x02\x27\xe5\xc0\x5a\x80\x80\x80\xa0\x00"
                     "\x00\x03\x00\x20\x00\x00\x07\x91\xe3\x06\x32\xc0",
                     30),
         1920, 1080},
        {"main 320x180",
         std::string("\x67\x4d\x40\x15\xec\xa0\xa0\xcf\xcf\x80\xb5\x06\x06\x06\xa5\x00\x00\x03"
                     "\x00\x01\x00\x00\x03\x00\x3c\x8f\x16\x2d\x96",
                     29),
         320, 180},
    };
    for (const Case& c : cases) {
        const auto size = h264PictureSize(c.sps);
        ASSERT_TRUE(size) << c.name;
        EXPECT_EQ(size->width, c.width) << c.name;
        EXPECT_EQ(size->height, c.height) << c.name;
    }
    EXPECT_FALSE(h264PictureSize(kPps));
    EXPECT_FALSE(h264PictureSize(kSps.substr(0, 6))) << "cut short";
}

} // namespace
} // namespace kx::station::video
