// The cameras file: what it takes and what it refuses.
#include "cameras/CameraConfig.h"

#include <gtest/gtest.h>

namespace kx::cameras {
namespace {

// Feeds TOML text to the cameras parser and checks the specs it returns, then the message of the
// error it throws. The second argument only names the text in messages. Optional keys are left out
// of the first camera and given in the second, so one parse covers both the defaults and the
// values read. Refusals share one exception type and are told apart by a piece of the message.
TEST(CameraConfigTest, ReadsCameras) {
    const auto cameras = parseCameraConfig(R"(
[[camera]]
label = "Entrance"
address = "127.0.0.11"
live_port = 3514
playback_port = 3514
source = 1

[[camera]]
label = "Vault"
address = "::1"
live_port = 0
playback_port = 0
source = 2
user = "viewer"
password = "pw"
pattern = "ball"
codec = "jpeg"
width = 320
height = 180
)",
                                           "cams.toml");
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].label, "Entrance");
    EXPECT_EQ(cameras[0].livePort, 3514);
    EXPECT_EQ(cameras[0].pattern, "smpte");
    EXPECT_EQ(cameras[1].userName, "viewer");
    EXPECT_EQ(cameras[1].pattern, "ball");
    EXPECT_EQ(cameras[0].codec, CameraSpec::Codec::H264);
    EXPECT_EQ(cameras[0].width, 1280);
    EXPECT_EQ(cameras[0].height, 720);
    EXPECT_EQ(cameras[1].codec, CameraSpec::Codec::Jpeg);
    EXPECT_EQ(cameras[1].width, 320);
    EXPECT_EQ(cameras[1].height, 180);
}

TEST(CameraConfigTest, RefusesBadCameras) {
    // Complete but for address and source, which the rows add, so that a row fails for the one
    // thing it gets wrong. The port row spells its table out because live_port is set here already
    // and TOML forbids a key twice.
    const std::string base = "[[camera]]\nlabel = \"A\"\nlive_port = 1\nplayback_port = 2\n";
    struct Case {
        std::string toml;
        const char* expected; // part of the message
    };
    // Among the edges: 70000 is past 65535, the largest port; width 321 is odd; height 8 is even,
    // so it meets the size limit instead.
    const Case cases[] = {
        {base + "address = \"10.0.0.5\"\nsource = 1\n", "not a loopback IP address"},
        {base + "address = \"localhost\"\nsource = 1\n", "not a loopback IP address"},
        {base + "address = \"127.0.0.1\"\nsource = 1\ncolour = 1\n", "unknown key \"colour\""},
        {base + "address = \"127.0.0.1\"\n", "missing \"source\""},
        {base + "address = \"127.0.0.1\"\nsource = 1\npattern = \"snow\"\n", "unknown pattern"},
        {base + "address = \"127.0.0.1\"\nsource = 1\npassword = \"x\"\n", "needs a user"},
        {"[[camera]]\nlabel = \"A\"\naddress = \"127.0.0.1\"\nlive_port = 70000\n"
         "playback_port = 2\nsource = 1\n",
         "live_port\" must be an integer"},
        {base + "address = \"127.0.0.1\"\nsource = 1\n" + base + "address = \"127.0.0.1\"\n" +
             "source = 1\n",
         "another camera serves source 1"},
        {base + "address = \"127.0.0.1\"\nsource = 1\ncodec = \"vp8\"\n", "\"codec\" must be"},
        {base + "address = \"127.0.0.1\"\nsource = 1\nwidth = 321\n", "must be even"},
        {base + "address = \"127.0.0.1\"\nsource = 1\nheight = 8\n", "\"height\" must be"},
        {"", "no [[camera]]"},
        {"camera = [", "cams.toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        try {
            parseCameraConfig(c.toml, "cams.toml");
            // Reached only if the parser returned. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const CameraConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
} // namespace kx::cameras
