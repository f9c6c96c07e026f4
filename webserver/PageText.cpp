// Code page conversion for the pages, on ICU through the platform's converter.
#include "webserver/PageText.h"

#include <algorithm>

#include <unicode/unistr.h>

#include "Basekit/UConvCtxJr.h"

namespace kx::web {

PageText::PageText() : big5_(Common_createUConvCtxJr("big5")) {}

PageText::~PageText() = default;

std::string PageText::toPage(std::string_view codePageText) const {
    // The converter reads up to a NUL, as the module's texts end.
    const std::string_view text = codePageText.substr(0, codePageText.find('\0'));
    // big5 keeps ASCII as it is: most names need no converter.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    const std::u16string wide = big5_->textToWide(std::string(codePageText).c_str());
    std::string utf8;
    icu::UnicodeString(wide.data(), static_cast<int32_t>(wide.size())).toUTF8String(utf8);
    return utf8;
}

std::string PageText::fromPage(std::string_view utf8) const {
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return big5_->wideToText(reinterpret_cast<const char16_t*>(wide.getBuffer()),
                             static_cast<size_t>(wide.length()), 1);
}

nlohmann::json PageText::textsToPage(const nlohmann::json& value) const {
    if (value.is_string())
        return toPage(value.get_ref<const std::string&>());
    if (value.is_array()) {
        nlohmann::json items = nlohmann::json::array();
        for (const nlohmann::json& item : value)
            items.push_back(textsToPage(item));
        return items;
    }
    if (value.is_object()) {
        nlohmann::json members = nlohmann::json::object();
        for (const auto& [name, member] : value.items())
            members[toPage(name)] = textsToPage(member);
        return members;
    }
    return value;
}

} // namespace kx::web
