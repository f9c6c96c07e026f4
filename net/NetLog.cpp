// The network layer's logger and the escaping of peer text in its log lines.
#include "net/NetLog.h"

namespace kx::net {

log4cplus::Logger& netLogger() {
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("Korvane.Net");
    return logger;
}

std::string escapeForLog(std::string_view text, size_t maxBytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
        } else {
            const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, 4);
        }
    }
    if (text.size() > maxBytes)
        out += "...";
    return out;
}

std::string commandWordForLog(std::string_view line) {
    const size_t blank = line.find_first_of(" \t");
    return escapeForLog(line.substr(0, blank), 60);
}

} // namespace kx::net
