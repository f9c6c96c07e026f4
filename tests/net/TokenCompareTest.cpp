// The token comparison gives the plain answer for every kind of difference.
#include "net/TokenCompare.h"

#include <gtest/gtest.h>

namespace kx::net {
namespace {

TEST(TokenCompare, EqualOnlyWhenEqual) {
    // The unequal lengths matter as much as the bytes. Stopping at the shorter length would accept
    // "s3cre", and wrapping round the expected token would accept "s3crets3cret", whose twelve
    // bytes are the same six twice. Empty matches only empty.
    const struct {
        const char* given;
        const char* expected;
        bool equal;
        const char* why;
    } cases[] = {
        {"s3cret", "s3cret", true, "the same"},
        {"", "", true, "both empty"},
        {"s3cres", "s3cret", false, "last byte"},
        {"t3cret", "s3cret", false, "first byte"},
        {"s3cre", "s3cret", false, "a prefix"},
        {"s3crets3cret", "s3cret", false, "the token twice"},
        {"", "s3cret", false, "nothing given"},
        {"s3cret", "", false, "given where none is expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(constantTimeEquals(c.given, c.expected), c.equal);
    }
}

} // namespace
} // namespace kx::net
