// Base64 both ways, with OpenSSL's block coder.
#include "net/MediaLine.h"

#include <openssl/evp.h>

namespace kx::net {

// Converts between message bytes and one unbroken base64 line, sizing each buffer up front and
// trimming it to what the coder reports.
std::string mediaLine(std::string_view message) {
    // Four characters for every three bytes begun: 4 bytes give 4 * (6 / 3) = 8. The coder's
    // closing NUL falls on the string's own terminator.
    std::string line(4 * ((message.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(line.data()),
                                        reinterpret_cast<const unsigned char*>(message.data()),
                                        static_cast<int>(message.size()));
    line.resize(static_cast<size_t>(written));
    return line;
}

std::optional<std::string> readMediaLine(std::string_view line) {
    if (line.size() % 4 != 0)
        return std::nullopt;
    std::string message(3 * (line.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(message.data()),
                                        reinterpret_cast<const unsigned char*>(line.data()),
                                        static_cast<int>(line.size()));
    if (written < 0)
        return std::nullopt;
    // The block coder counts the padding as zero bytes.
    size_t size = static_cast<size_t>(written);
    // Each trailing '=' stands for one byte that was never there: "TQ==" decodes to 3 bytes, and
    // two '=' leave 1.
    for (size_t i = line.size(); i > 0 && line[i - 1] == '=' && size > 0; --i)
        --size;
    message.resize(size);
    return message;
}

} // namespace kx::net
