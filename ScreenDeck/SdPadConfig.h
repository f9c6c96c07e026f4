// The pad defaults a service shares among all its pads, set only by the
// SetConfigStr / SetConfigInt commands, and the title placeholder filler.
#pragma once

#include <string>

namespace kx {

class SdPadConfig {
public:
    // Exact, case-sensitive keys. An unknown key logs ERROR
    // "0: Undefined parameter:<key>" and throws CmdProtocolAssertionException
    // "0"; the record is unchanged then.
    void setConfigInt(const char* key, int value);
    void setConfigStr(const char* key, const char* value);

    int default_live_port = 3514;
    int default_pb_port = 60006;
    int default_cmd_port = 80;
    std::string default_user_name = "admin";
    std::string default_password; // a secret: never logged; empty until the host sets one
    std::string default_stream_options = ":use_pb2:";
    std::string default_pattern_set = "VidframeMain";
    std::string default_pattern = "CctvLayout1";
    std::string title_template = "{0} - {1}, {2}";
};

// Replaces every occurrence of placeholder (not empty) in text, never
// searching what a replacement brought in; returns text.
std::string& replaceAll(std::string& text, const char* placeholder, const char* replacement);

} // namespace kx
