// "HOST:PORT": what is accepted, what is not, and the way back.
#include "net/HostPort.h"

#include <gtest/gtest.h>

namespace kx::net {
namespace {

// Runs tables of host and port texts through the parser, the loopback test and the formatter.
// Parsing is strict, giving no value at all for a malformed text, and it strips the brackets of an
// IPv6 host, which formatting puts back.
TEST(HostPort, Parses) {
    const struct {
        const char* text;
        std::optional<std::pair<std::string, uint16_t>> expected;
        const char* why;
    } cases[] = {
        {"127.0.0.1:0", std::pair<std::string, uint16_t>{"127.0.0.1", 0}, "port 0: any free port"},
        {"localhost:65535", std::pair<std::string, uint16_t>{"localhost", 65535},
         "a name, the top port"},
        {"[::1]:7001", std::pair<std::string, uint16_t>{"::1", 7001}, "IPv6 in brackets"},
        {"::1:7001", std::nullopt, "IPv6 without brackets is ambiguous"},
        {"127.0.0.1", std::nullopt, "no port"},
        {":7001", std::nullopt, "no host"},
        {"127.0.0.1:", std::nullopt, "empty port"},
        {"127.0.0.1:65536", std::nullopt, "port out of range"},
        {"127.0.0.1:-1", std::nullopt, "negative port"},
        {"127.0.0.1:07001", std::nullopt, "padded port"},
        {"127.0.0.1:70 ", std::nullopt, "trailing blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto parsed = parseHostPort(c.text);
        // Must stop the test on a mismatch: the checks below read c.expected whenever parsed holds
        // a value, and reading an empty optional is undefined.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->host, c.expected->first);
            EXPECT_EQ(parsed->port, c.expected->second);
        }
    }
}

// Hosts are given bare, as parseHostPort leaves them, so IPv6 loopback is ::1 without brackets.
TEST(HostPort, TellsLoopback) {
    const struct {
        const char* host;
        bool loopback;
        const char* why;
    } cases[] = {
        {"127.0.0.1", true, "the usual address"},
        {"127.255.3.4", true, "anywhere in 127.0.0.0/8"},
        {"::1", true, "IPv6 loopback"},
        {"localhost", true, "the loopback name"},
        {"0.0.0.0", false, "every interface"},
        {"10.0.0.5", false, "a private network"},
        {"127.evil.example", false, "a name that only begins like loopback"},
        {"128.0.0.1", false, "just past the block"},
        {"", false, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isLoopbackHost(c.host), c.loopback);
    }
}

TEST(HostPort, FormatsBack) {
    EXPECT_EQ(formatHostPort({"127.0.0.1", 7001}), "127.0.0.1:7001");
    // Without the brackets this would read ::1:7001, which the parser refuses as ambiguous.
    EXPECT_EQ(formatHostPort({"::1", 7001}), "[::1]:7001");
}

} // namespace
} // namespace kx::net
