// Allowed camera networks and the stream URLs of a record.
#include "station/video/CameraNetworks.h"

#include <gtest/gtest.h>

#include "station/video/StreamUrl.h"

namespace kx::station::video {
namespace {

// The accepted list is judged twice, once as the built-in default and once as a single small
// network, so an address can pass one and fail the other.
TEST(CameraNetworksTest, AllowsOnlyAddressesInside) {
    const auto networks = CameraNetworks::parse(CameraNetworks::kDefault);
    // A list that does not parse gives an empty result, and the loop below dereferences it, so the
    // test has to stop here.
    ASSERT_TRUE(networks);
    const auto narrow = CameraNetworks::parse("127.0.0.8/30");
    ASSERT_TRUE(narrow);
    struct Case {
        const char* address;
        bool byDefault;
        bool narrow;
    };
    // Text must be a plain address as it stands: a host name is not resolved, a trailing blank is
    // not trimmed, and an IPv4 address mapped into IPv6 does not count as its IPv4 form.
    const Case cases[] = {
        {"127.0.0.1", true, false},
        {"127.255.255.254", true, false},
        {"127.0.0.9", true, true},
        {"127.0.0.12", true, false},
        {"::1", true, false},
        {"10.0.0.9", false, false},
        {"128.0.0.1", false, false},
        {"localhost", false, false},
        {"127.0.0.1 ", false, false},
        {"", false, false},
        {"::ffff:127.0.0.1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(networks->allows(c.address), c.byDefault);
        EXPECT_EQ(narrow->allows(c.address), c.narrow);
    }
    EXPECT_EQ(networks->text(), "127.0.0.0/8,::1/128");
}

TEST(CameraNetworksTest, RefusesBadLists) {
    for (const char* list : {"", "127.0.0.0", "127.0.0.1/8", "127.0.0.0/33", "10.0.0.0/8,",
                             "example.com/8", "::1/129"}) {
        SCOPED_TRACE(list);
        EXPECT_FALSE(CameraNetworks::parse(list));
    }
}

TEST(StreamUrlTest, LiveAndRecordedCarryNoLogin) {
    NetworkVideoSourceRec source;
    source.address = "127.0.0.11";
    source.livePort = 3514;
    source.playbackPort = 60006;
    source.sourceNo = 2;
    source.userName = "viewer";
    source.password = "pw";
    EXPECT_EQ(streamUrl(source, {}), "rtsp://127.0.0.11:3514/live/2");
    // Recorded video goes to the playback port and adds start and rate, while the default request
    // above uses the live port and has no query.
    EXPECT_EQ(streamUrl(source, {false, 1700000000, -4}),
              "rtsp://127.0.0.11:60006/playback/2?start=1700000000&rate=-4");
    EXPECT_EQ(streamUrl(source, {false, 5, 0.5}),
              "rtsp://127.0.0.11:60006/playback/2?start=5&rate=0.5");
    // An IPv6 address needs brackets, or its colons would run into the one before the port.
    source.address = "::1";
    EXPECT_EQ(streamUrl(source, {}), "rtsp://[::1]:3514/live/2");
}

} // namespace
} // namespace kx::station::video
