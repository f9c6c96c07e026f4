// TOML reading and checking of the simulated cameras.
#include "cameras/CameraConfig.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include <toml++/toml.h>

#include "net/HostPort.h"

namespace kx::cameras {
namespace {

// parseCameraConfig refuses a key that is not listed here, so a misspelt optional key cannot
// quietly fall back to its default. A new setting must be added here as well as read there.
constexpr std::string_view kKeys[] = {"label",  "address", "live_port", "playback_port",
                                      "source", "user",    "password",  "pattern",
                                      "codec",  "width",   "height"};
// Even sizes, as the encoders' 4:2:0 pictures need; at least as tall as the
// time strip needs to be read back.
constexpr int64_t kMinSide = 96;
// The size limits are applied twice: while reading, where the error names the key, and in
// checkCameras, which also sees cameras built in code.
constexpr int64_t kMaxWidth = 3840;
constexpr int64_t kMaxHeight = 2160;
// The patterns that show something with default settings ("zone-plate" is
// flat grey); "snow" would cost a lot to encode for nothing.
constexpr std::string_view kPatterns[] = {"smpte",  "ball",  "bar",      "checkers-8", "circular",
                                          "colors", "gamut", "pinwheel", "spokes"};

// Never returns, so callers may use a pointer or an optional right after the check that guards it.
[[noreturn]] void fail(const std::string& where, const std::string& why) {
    throw CameraConfigError(where + ": " + why);
}

// Only an absent key gives the fallback. A key that is present must hold a string, so a wrong type
// is an error and not the default.
std::string text(const toml::table& table, const std::string& where, std::string_view key,
                 bool required, std::string fallback = {}) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        if (required)
            fail(where, "missing \"" + std::string(key) + "\"");
        return fallback;
    }
    const auto value = node->value<std::string>();
    if (!value)
        fail(where, "\"" + std::string(key) + "\" must be a string");
    return *value;
}

// Without a fallback the key is required. Both bounds are inclusive, and they are what lets
// callers narrow the result: 65535 still fits a uint16_t, while 65536 is refused before a cast
// could wrap it to 0. The fallback itself is returned unchecked.
int64_t integer(const toml::table& table, const std::string& where, std::string_view key,
                int64_t low, int64_t high, std::optional<int64_t> fallback = std::nullopt) {
    const toml::node* node = table.get(key);
    if (node == nullptr && fallback)
        return *fallback;
    if (node == nullptr)
        fail(where, "missing \"" + std::string(key) + "\"");
    // value_exact converts nothing, so 3514.0 is refused although it is a whole number.
    const auto value = node->value_exact<int64_t>();
    if (!value || *value < low || *value > high)
        fail(where, '"' + std::string(key) + "\" must be an integer from " + std::to_string(low) +
                        " to " + std::to_string(high));
    return *value;
}

} // namespace

// Checks from the outside in: TOML syntax, the top-level key, each table's keys and values, and
// last the rules that span fields or cameras. The first problem throws, so a returned list is
// never empty and has passed every check.
std::vector<CameraSpec> parseCameraConfig(std::string_view tomlText, const std::string& source) {
    toml::table root;
    try {
        root = toml::parse(tomlText, source);
    } catch (const toml::parse_error& error) {
        // Turned into the module's own exception, so that callers need to catch one type for both
        // syntax and content.
        throw CameraConfigError(source + ": " + std::string(error.description()));
    }
    for (auto&& [key, value] : root)
        if (key.str() != "camera")
            fail(source, "unknown key \"" + std::string(key.str()) + "\"");
    // as_array gives null when "camera" is absent and also when it is no array, such as a single
    // [camera] table; both end in the same error.
    const toml::array* list = root["camera"].as_array();
    if (list == nullptr || list->empty())
        fail(source, "no [[camera]]");
    std::vector<CameraSpec> cameras;
    for (size_t i = 0; i < list->size(); ++i) {
        // Counted from 1, as in checkCameras, so both name the same camera by the same number.
        const std::string where = source + ": camera " + std::to_string(i + 1);
        const toml::table* table = list->get(i)->as_table();
        if (table == nullptr)
            fail(where, "must be a table");
        for (auto&& [key, value] : *table)
            if (std::find(std::begin(kKeys), std::end(kKeys), key.str()) == std::end(kKeys))
                fail(where, "unknown key \"" + std::string(key.str()) + "\"");
        CameraSpec camera;
        camera.label = text(*table, where, "label", true);
        camera.address = text(*table, where, "address", true);
        camera.livePort = static_cast<uint16_t>(integer(*table, where, "live_port", 0, 65535));
        camera.playbackPort =
            static_cast<uint16_t>(integer(*table, where, "playback_port", 0, 65535));
        camera.sourceNo = static_cast<int32_t>(integer(*table, where, "source", 0, 1000000));
        camera.userName = text(*table, where, "user", false);
        camera.password = text(*table, where, "password", false);
        // The member's initial value serves as the fallback, here and for the size below, so those
        // defaults live only in CameraSpec.
        camera.pattern = text(*table, where, "pattern", false, camera.pattern);
        const std::string codec = text(*table, where, "codec", false, "h264");
        if (codec != "h264" && codec != "jpeg")
            fail(where, "\"codec\" must be \"h264\" or \"jpeg\"");
        camera.codec = codec == "jpeg" ? CameraSpec::Codec::Jpeg : CameraSpec::Codec::H264;
        camera.width =
            static_cast<int>(integer(*table, where, "width", kMinSide, kMaxWidth, camera.width));
        camera.height =
            static_cast<int>(integer(*table, where, "height", kMinSide, kMaxHeight, camera.height));
        cameras.push_back(std::move(camera));
    }
    // Must wait until all cameras are read, since a clash between two of them shows only in the
    // full list.
    checkCameras(cameras);
    return cameras;
}

void checkCameras(const std::vector<CameraSpec>& cameras) {
    // One live and one playback path per source number on each server.
    std::set<std::tuple<std::string, uint16_t, bool, int32_t>> seen;
    for (size_t i = 0; i < cameras.size(); ++i) {
        const CameraSpec& camera = cameras[i];
        const std::string where = "camera " + std::to_string(i + 1) + " (" + camera.label + ")";
        // Names are not resolved, so only literal loopback addresses pass.
        if (!net::isLoopbackHost(camera.address) || camera.address == "localhost")
            fail(where, "address \"" + camera.address + "\" is not a loopback IP address");
        if (camera.sourceNo < 0)
            fail(where, "source must not be negative");
        if (camera.label.find('\n') != std::string::npos)
            fail(where, "label must be one line");
        if (std::find(std::begin(kPatterns), std::end(kPatterns), camera.pattern) ==
            std::end(kPatterns))
            fail(where, "unknown pattern \"" + camera.pattern + "\"");
        // The range check in integer() does not look at evenness: a width of 1279 gets past it and
        // is stopped here.
        if (camera.width < kMinSide || camera.width > kMaxWidth || camera.width % 2 != 0 ||
            camera.height < kMinSide || camera.height > kMaxHeight || camera.height % 2 != 0)
            fail(where, "picture size " + std::to_string(camera.width) + "x" +
                            std::to_string(camera.height) + " must be even, from " +
                            std::to_string(kMinSide) + " to " + std::to_string(kMaxWidth) + "x" +
                            std::to_string(kMaxHeight));
        if (camera.userName.empty() && !camera.password.empty())
            fail(where, "a password needs a user");
        // Port 0 means a server of its own, so only fixed ports can clash.
        for (bool live : {true, false}) {
            const uint16_t port = live ? camera.livePort : camera.playbackPort;
            // insert reports false when the tuple is already there. The live flag is part of it,
            // so one camera may use port 3514 for both its paths, while a second camera with the
            // same address, port, kind and number is refused.
            if (port != 0 && !seen.insert({camera.address, port, live, camera.sourceNo}).second)
                fail(where, "another camera serves source " + std::to_string(camera.sourceNo) +
                                " on " + camera.address + ":" + std::to_string(port));
        }
    }
}

} // namespace kx::cameras
