// The inline compare of short texts agrees with the standard one for every
// length it treats apart and wherever the texts differ.
#include "Basekit/SameText.h"

#include <string>

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(SameText, AgreesWithEqualityAtEveryLengthAndByte) {
    for (size_t size = 0; size <= 40; ++size) {
        const std::string text(size, 'a');
        // Each text apart, in a buffer of its own, so nothing past its end is equal by chance.
        const std::string copy(size, 'a');
        EXPECT_TRUE(sameText(text, copy)) << size;
        EXPECT_FALSE(sameText(text, text + "a")) << size;
        for (size_t at = 0; at < size; ++at) {
            std::string other = text;
            other[at] = 'b';
            EXPECT_FALSE(sameText(text, other)) << size << " at " << at;
        }
    }
}

} // namespace
} // namespace kx
