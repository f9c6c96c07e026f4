// Reads response heads line by line; a field folded over lines is not RTSP
// 1.0 that cameras send and is taken as a field of its own.
#include "station/video/RtspResponse.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kx::station::video {

namespace {

// The length check comes first because std::equal reads as many characters from b as a has.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for a negative char, so bytes above 0x7f go through
               // unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// The view points into this response's own strings, so it must not outlive the response or a
// change to headers.
std::string_view RtspResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return {};
}

std::vector<std::string_view> RtspResponse::allHeaders(std::string_view name) const {
    std::vector<std::string_view> found;
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            found.emplace_back(value);
    return found;
}

std::optional<size_t> RtspResponse::contentLength() const {
    const std::string_view text = header("Content-Length");
    // A field that is present but blank counts as 0 too, like one that is absent.
    if (text.empty())
        return size_t{0};
    size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // The whole text must be digits: "12a" stops before its end and "-1" or a number too large for
    // size_t sets an error, so each gives null.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return length;
}

std::optional<RtspResponse> parseRtspResponse(std::string_view head) {
    RtspResponse response;
    bool first = true;
    while (!head.empty()) {
        const size_t eol = head.find('\n');
        // Trimming takes the '\r' off, so a CRLF blank line is empty here just as an LF one is.
        const std::string_view line =
            trim(head.substr(0, eol == std::string_view::npos ? head.size() : eol));
        head.remove_prefix(eol == std::string_view::npos ? head.size() : eol + 1);
        if (first) {
            first = false;
            // In "RTSP/1.0 200 OK" the space is at 8, the code at 9 to 11 and the reason from 12;
            // the length check keeps those offsets in range, even with no reason.
            if (line.substr(0, 7) != "RTSP/1." || line.size() < 12 || line[8] != ' ')
                return std::nullopt;
            const std::string_view code = line.substr(9, 3);
            const auto [end, error] =
                std::from_chars(code.data(), code.data() + code.size(), response.status);
            if (error != std::errc() || end != code.data() + code.size())
                return std::nullopt;
            response.reason = trim(line.substr(12));
            continue;
        }
        if (line.empty())
            break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Only the first colon splits, so a URL as value keeps its own. Both parts are copied, and
        // the response does not depend on head afterwards.
        response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    // Still set only when head was empty and no status line was read.
    if (first)
        return std::nullopt;
    return response;
}

std::optional<std::string_view> headerParameter(std::string_view value, std::string_view name) {
    while (!value.empty()) {
        const size_t semicolon = value.find(';');
        const std::string_view part = trim(value.substr(0, semicolon));
        value.remove_prefix(semicolon == std::string_view::npos ? value.size() : semicolon + 1);
        const size_t equals = part.find('=');
        // A bare word such as "unicast" is found with an empty value, not null. Splitting at the
        // first '=' leaves base64 padding in the value, which is a view into the caller's text.
        if (sameName(trim(part.substr(0, equals)), name))
            return equals == std::string_view::npos ? std::string_view()
                                                    : trim(part.substr(equals + 1));
    }
    return std::nullopt;
}

} // namespace kx::station::video
