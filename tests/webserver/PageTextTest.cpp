// The pages' text conversion: big5 both ways, and always valid UTF-8 for a page.
#include "webserver/PageText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kx::web {
namespace {

TEST(PageText, Big5BothWays) {
    PageText text;
    EXPECT_EQ(text.toPage("Gate \xA4\xA4\xA4\xE5"), "Gate 中文");
    EXPECT_EQ(text.fromPage("Gate 中文"), "Gate \xA4\xA4\xA4\xE5");
    const std::string broken = text.toPage("\xA4");
    EXPECT_FALSE(broken.empty());
    EXPECT_NO_THROW(nlohmann::json(broken).dump()) << "always valid UTF-8";
}

} // namespace
} // namespace kx::web
