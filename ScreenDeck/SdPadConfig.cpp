// The pad configuration's two setters, each matching whole keys only, and the
// placeholder filler of the title template.
#include "ScreenDeck/SdPadConfig.h"

#include <cstring>
#include <string_view>

#include "ScreenDeck/SdAssert.h"
#include "ScreenDeck/SdLog.h"

namespace kx {
namespace {

[[noreturn]] void failUnknownKey(const char* key) {
    SD_LOG_ERROR("0: Undefined parameter:" << key);
    SD_ASSERT_FAIL(0);
}

} // namespace

void SdPadConfig::setConfigInt(const char* key, int value) {
    // A whole-string compare, so neither a longer key nor the start of a known
    // key matches.
    if (std::strcmp(key, "default_live_port") == 0)
        default_live_port = value;
    else if (std::strcmp(key, "default_pb_port") == 0)
        default_pb_port = value;
    else if (std::strcmp(key, "default_cmd_port") == 0)
        default_cmd_port = value;
    else
        failUnknownKey(key);
}

void SdPadConfig::setConfigStr(const char* key, const char* value) {
    if (std::strcmp(key, "default_user_name") == 0)
        default_user_name = value;
    else if (std::strcmp(key, "default_password") == 0)
        default_password = value;
    else if (std::strcmp(key, "default_stream_options") == 0)
        default_stream_options = value;
    else if (std::strcmp(key, "default_pattern_set") == 0)
        default_pattern_set = value;
    else if (std::strcmp(key, "default_pattern") == 0)
        default_pattern = value;
    else if (std::strcmp(key, "title_template") == 0)
        title_template = value;
    else
        failUnknownKey(key);
}

std::string& replaceAll(std::string& text, const char* placeholder, const char* replacement) {
    const std::string_view from(placeholder);
    const std::string_view to(replacement);
    // An empty placeholder matches everywhere and would never end.
    if (from.empty())
        return text;
    size_t at = text.find(from);
    while (at != std::string::npos) {
        text.replace(at, from.size(), to);
        // Resume after the inserted text: what a replacement brought in is
        // never searched, so "{0}" -> "a{0}" cannot loop.
        at = text.find(from, at + to.size());
    }
    return text;
}

} // namespace kx
