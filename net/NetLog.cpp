// The network layer's logger and the escaping of peer text in its log lines.
#include "net/NetLog.h"

#include "Basekit/Hex.h"

namespace kx::net {

// Provides the shared logger, created on first use, and turns peer text into printable ASCII of
// limited length for its lines.
log4cplus::Logger& netLogger() {
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("Korvane.Net");
    return logger;
}

std::string escapeForLog(std::string_view text, size_t maxBytes) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
        } else {
            hex::appendEscape(out, c);
        }
    }
    // maxBytes counts input bytes, so escapes can make the result longer than that.
    if (text.size() > maxBytes)
        out += "...";
    return out;
}

std::string commandWordForLog(std::string_view line) {
    // Without a blank this is npos, and substr takes the whole line.
    const size_t blank = line.find_first_of(" \t");
    return escapeForLog(line.substr(0, blank), 60);
}

} // namespace kx::net
