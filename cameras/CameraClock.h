// The clock a simulated camera burns into its picture: now for live video; for
// recorded video the requested start, running at the requested rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::cameras {

// What a client asked of /playback/<n>.
struct PlaybackRequest {
    int64_t start = 0; // unix seconds
    double rate = 1;   // negative runs backward; never 0
};

// The fastest rate served either way.
constexpr double kMaxRate = 64;

// Reads "start=<unix seconds>&rate=<rate>" (either order; other keys are
// ignored; rate defaults to 1). Null when start is missing, either value is
// malformed, or the rate is 0 or beyond kMaxRate.
std::optional<PlaybackRequest> parsePlaybackQuery(std::string_view query);

// The time the picture shows `elapsed` seconds of stream after it began.
double pictureTime(const PlaybackRequest& request, double elapsed);

// "YYYY-MM-DD HH:MM:SS" in the process's time zone, seconds rounded down.
std::string clockText(double unixSeconds);

} // namespace kx::cameras
