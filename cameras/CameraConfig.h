// The cameras a simulator serves: where each listens, what it is called and
// whether it asks for a login. Read from TOML, checked whole before use.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kx::cameras {

struct CameraSpec {
    std::string label;             // burnt into the picture
    std::string address;           // a loopback address
    uint16_t livePort = 0;         // 0: any free port
    uint16_t playbackPort = 0;     // 0: any free port; may equal livePort
    int32_t sourceNo = 1;          // the number in /live/<n> and /playback/<n>
    std::string userName;          // a login is asked for when set
    std::string password;          // a secret: never logged or recorded
    std::string pattern = "smpte"; // a videotestsrc pattern name
    // What real cameras send: H.264 (no B-frames, a key frame a second), or
    // motion JPEG as older ones do; both at 25 frames a second.
    enum class Codec { H264, Jpeg } codec = Codec::H264;
    int width = 1280;
    int height = 720;
};

class CameraConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads
//   [[camera]]
//   label = "Entrance"        address = "127.0.0.11"
//   live_port = 3514          playback_port = 60006      source = 1
//   user = "..."  password = "..."  pattern = "ball"     (all three optional)
//   codec = "h264"|"jpeg"   width = 1280   height = 720  (optional)
// Throws CameraConfigError naming the camera and key on anything else: an
// unknown key, an address off loopback, a port or number out of range, two
// cameras with one address, port and number.
std::vector<CameraSpec> parseCameraConfig(std::string_view toml, const std::string& source);

// Checks cameras built in code the same way; throws CameraConfigError.
void checkCameras(const std::vector<CameraSpec>& cameras);

} // namespace kx::cameras
