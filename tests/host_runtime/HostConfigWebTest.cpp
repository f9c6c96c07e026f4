// The [web] section of the host configuration: an address that must read,
// a token only from a file, and nothing unknown.
#include "runtime/HostConfig.h"

#include <fstream>

#include <gtest/gtest.h>

namespace kx::host {
namespace {

TEST(HostConfigWeb, ReadsAddressAndTokenFile) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("sd-web-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "token") << "from-the-file\n";
    std::ofstream(dir / "empty") << "\n";

    const HostConfig none = parseHostConfig("", dir, "t");
    EXPECT_FALSE(none.web.listen);

    const HostConfig web =
        parseHostConfig("[web]\nlisten = \"127.0.0.1:8080\"\ntoken_file = \"token\"\n", dir, "t");
    ASSERT_TRUE(web.web.listen);
    EXPECT_EQ(web.web.listen->port, 8080);
    EXPECT_EQ(web.web.token, "from-the-file");

    const struct {
        const char* text;
        const char* why;
    } refusals[] = {
        {"[web]\n", "no address"},
        {"[web]\nlisten = \"nowhere\"\n", "an address that does not read"},
        {"[web]\nlisten = \"127.0.0.1:1\"\ntoken = \"inline\"\n", "a token in the file itself"},
        {"[web]\nlisten = \"127.0.0.1:1\"\ntoken_file = \"empty\"\n", "an empty token file"},
        {"[web]\nlisten = \"127.0.0.1:1\"\ntoken_file = \"missing\"\n", "a missing token file"},
        {"web = 1\n", "not a table"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.why);
        EXPECT_THROW(parseHostConfig(r.text, dir, "t"), ConfigError);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kx::host
