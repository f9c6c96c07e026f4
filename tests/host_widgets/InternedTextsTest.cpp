// The pool hands out one entry per text, however the texts come: in runs,
// alternating (as styles do) or new among known ones.
#include "widgets/InternedTexts.h"

#include <string>

#include <gtest/gtest.h>

namespace kx::host {
namespace {

TEST(InternedTextsTest, OneEntryPerTextWhateverTheOrder) {
    InternedTexts pool;
    const std::string* active = pool.entry("SD_ActiveDisplayWindow");
    const std::string* inactive = pool.entry("SD_DisplayWindow");
    EXPECT_EQ(*active, "SD_ActiveDisplayWindow");
    EXPECT_NE(active, inactive);
    // Each order a text can come in: again, the one before, a third one,
    // then the first two once the third has pushed one out of the recent.
    const std::string* third = pool.entry("SD_InfoBar");
    for (const char* text : {"SD_DisplayWindow", "SD_DisplayWindow", "SD_ActiveDisplayWindow",
                             "SD_DisplayWindow", "SD_InfoBar", "SD_ActiveDisplayWindow"}) {
        const std::string* again = pool.entry(text);
        EXPECT_EQ(*again, text);
        EXPECT_EQ(again, *again == "SD_InfoBar"               ? third
                         : *again == "SD_ActiveDisplayWindow" ? active
                                                              : inactive)
            << text;
    }
    // A text that only begins like a known one is a text of its own.
    EXPECT_EQ(*pool.entry("SD_Display"), "SD_Display");
    EXPECT_EQ(pool.entry(""), pool.entry(std::string()));
    EXPECT_TRUE(pool.text("").empty());
}

} // namespace
} // namespace kx::host
