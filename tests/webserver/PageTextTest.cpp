// The pages' text conversion: big5 both ways, and always valid UTF-8 for a page.
#include "webserver/PageText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kx::web {
namespace {

TEST(PageText, Big5BothWays) {
    PageText text;
    // In Big5 the bytes A4 A4 are 中 and A4 E5 are 文, while ASCII passes through unchanged.
    EXPECT_EQ(text.toPage("Gate \xA4\xA4\xA4\xE5"), "Gate 中文");
    EXPECT_EQ(text.fromPage("Gate 中文"), "Gate \xA4\xA4\xA4\xE5");
    // A lone lead byte with its second half missing. The result may not be empty, and dump()
    // throws on invalid UTF-8 by default, so it serves as the validity check.
    const std::string broken = text.toPage("\xA4");
    EXPECT_FALSE(broken.empty());
    EXPECT_NO_THROW(nlohmann::json(broken).dump()) << "always valid UTF-8";
}

TEST(PageText, ATextEndsAtItsFirstNulOnEitherPath) {
    PageText text;
    // The explicit lengths carry the view past the NUL, where a plain literal would end. One text
    // is pure ASCII and the other needs converting, and both must be cut.
    EXPECT_EQ(text.toPage(std::string_view("Gate\0 1", 7)), "Gate");
    EXPECT_EQ(text.toPage(std::string_view("\xA4\xA4\0\xA4\xE5", 5)), "中");
}

TEST(PageText, AReportsNamesAndTextsAllConverted) {
    PageText text;
    // Big5 stands in a key as well as in values, at several depths and inside an array. The number
    // 3 must stay a number.
    const nlohmann::json report = {
        {"patternSets",
         {{"\xA4\xA4", {{"positions", {{"D1", {{"label", "\xA4\xE5"}, {"frames", 3}}}}}}}}},
        {"tours", nlohmann::json::array({"Night", "\xA4\xE5"})},
    };
    const nlohmann::json expected = {
        {"patternSets", {{"中", {{"positions", {{"D1", {{"label", "文"}, {"frames", 3}}}}}}}}},
        {"tours", nlohmann::json::array({"Night", "文"})},
    };
    EXPECT_EQ(text.textsToPage(report), expected);
}

} // namespace
} // namespace kx::web
