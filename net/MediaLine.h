// A binary media message on a line connection: a station's @media feed sends
// each message as one line, its bytes in base64 (RFC 4648, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kx::net {

std::string mediaLine(std::string_view message);
// Nullopt for a line that is not base64.
std::optional<std::string> readMediaLine(std::string_view line);

} // namespace kx::net
