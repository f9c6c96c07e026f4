// The head of an RTSP response as a camera sends it: the status line and the
// header fields, read from text that ends at the blank line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::station::video {

struct RtspResponse {
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers; // in order, values trimmed

    // The first field of that name (names compare without case); empty for none.
    std::string_view header(std::string_view name) const;
    // Every field of that name, in order.
    std::vector<std::string_view> allHeaders(std::string_view name) const;
    // Content-Length; 0 without one, null when it is no number.
    std::optional<size_t> contentLength() const;
};

// head: from the status line to the blank line (CRLF or LF line ends). Null
// when the status line is not "RTSP/1.x NNN ...".
std::optional<RtspResponse> parseRtspResponse(std::string_view head);

// A parameter of a header field's value: "timeout" of "ab12;timeout=60",
// "interleaved" of "RTP/AVP/TCP;unicast;interleaved=2-3"; null when absent.
std::optional<std::string_view> headerParameter(std::string_view value, std::string_view name);

} // namespace kx::station::video
