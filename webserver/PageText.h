// Texts between the module's 8-bit code page and the page's UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kx {
class UConvCtxJr;
}

namespace kx::web {

// The module's texts are 8-bit "big5", and so are those it sends on to the
// stations; a page shows and sends UTF-8. Lives on the loop's thread.
class PageText {
public:
    PageText();
    ~PageText();
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;

    // For display: bytes that are no big5 become the replacement character,
    // so the result is always valid UTF-8.
    std::string toPage(std::string_view codePageText) const;
    // Back to big5: characters it cannot hold become its substitution character.
    std::string fromPage(std::string_view utf8) const;
    // A JSON value of the module's texts (a report) as a page has it: every
    // text and member name converted, as JSON's texts are UTF-8.
    nlohmann::json textsToPage(const nlohmann::json& value) const;

private:
    std::unique_ptr<UConvCtxJr> big5_;
};

} // namespace kx::web
