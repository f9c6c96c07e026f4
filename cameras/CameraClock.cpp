// Reading playback requests and writing the picture's clock.
#include "cameras/CameraClock.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace kx::cameras {
namespace {

// Succeeds only when the whole text is one number: "12" passes, while "12x" stops early and fails,
// as do empty text and a value too large for T.
template <class T> bool readNumber(std::string_view text, T* out) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *out);
    return error == std::errc() && stop == end;
}

} // namespace

// Cuts one pair at a time off the front. A repeated key is checked each time and its last value
// wins; a piece without "=" is skipped.
std::optional<PlaybackRequest> parsePlaybackQuery(std::string_view query) {
    PlaybackRequest request;
    bool haveStart = false;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value = pair.substr(eq + 1);
        if (key == "start") {
            if (!readNumber(value, &request.start) || request.start < 0)
                return std::nullopt;
            haveStart = true;
        } else if (key == "rate") {
            // from_chars also reads "inf" and "nan", and a nan would pass both comparisons on the
            // next line, so isfinite has to stop it.
            if (!readNumber(value, &request.rate) || !std::isfinite(request.rate) ||
                request.rate == 0 || std::fabs(request.rate) > kMaxRate)
                return std::nullopt;
        }
    }
    if (!haveStart)
        return std::nullopt;
    return request;
}

// A start of 1000 at rate -2 shows 994 after 3 seconds.
double pictureTime(const PlaybackRequest& request, double elapsed) {
    return static_cast<double>(request.start) + request.rate * elapsed;
}

std::string clockText(double unixSeconds) {
    // A plain cast would round times before 1970 up: -0.5 must become -1, not 0.
    const std::time_t whole = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm local{};
    localtime_r(&whole, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace kx::cameras
