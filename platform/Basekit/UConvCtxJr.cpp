// Text converters on ICU's ucnv: one UConverter per object, so a converter
// must not be shared between threads. Both directions stream through a fixed
// buffer, so any length converts without sizing the output up front.
#include "Basekit/UConvCtxJr.h"

#include <unicode/ucnv.h>

#include <iterator>
#include <stdexcept>
#include <string_view>

namespace kx {
namespace {

struct UConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using UConverterPtr = std::unique_ptr<UConverter, UConverterCloser>;

class IcuTextConverter final : public UConvCtxJr {
public:
    IcuTextConverter(std::string codePage, UConverterPtr converter)
        : codePage_(std::move(codePage)), converter_(std::move(converter)) {}

    std::string wideToText(const char16_t* text, int flag) override {
        if (text == nullptr)
            return {};
        return wideToText(text, std::char_traits<char16_t>::length(text), flag);
    }

    std::string wideToText(const char16_t* text, size_t length, int /*flag*/) override {
        std::string out;
        if (text == nullptr)
            return out;
        // ICU's default callback substitutes unmappable and ill-formed input
        // (a lone surrogate), so no content makes this fail.
        ucnv_resetFromUnicode(converter_.get());
        const char16_t* source = text;
        const char16_t* const sourceEnd = text + length;
        char buffer[1024];
        UErrorCode status;
        do {
            status = U_ZERO_ERROR;
            char* target = buffer;
            ucnv_fromUnicode(converter_.get(), &target, buffer + sizeof buffer, &source, sourceEnd,
                             nullptr, true, &status);
            out.append(buffer, static_cast<size_t>(target - buffer));
        } while (status == U_BUFFER_OVERFLOW_ERROR);
        return out;
    }

    std::u16string textToWide(const char* text) override {
        std::u16string out;
        if (text == nullptr)
            return out;
        ucnv_resetToUnicode(converter_.get());
        const char* source = text;
        const char* const sourceEnd = text + std::char_traits<char>::length(text);
        char16_t buffer[512];
        UErrorCode status;
        do {
            status = U_ZERO_ERROR;
            char16_t* target = buffer;
            ucnv_toUnicode(converter_.get(), &target, buffer + std::size(buffer), &source,
                           sourceEnd, nullptr, true, &status);
            out.append(buffer, static_cast<size_t>(target - buffer));
        } while (status == U_BUFFER_OVERFLOW_ERROR);
        return out;
    }

    const std::string& getCodePage() const override { return codePage_; }

private:
    std::string codePage_;
    UConverterPtr converter_;
};

} // namespace

std::unique_ptr<UConvCtxJr> Common_createUConvCtxJr(const char* codePage) {
    // ICU opens its default converter for a null or empty name; a caller that
    // names no code page has made a mistake, not asked for the default.
    std::string_view name = codePage == nullptr ? std::string_view() : codePage;
    if (name.empty())
        throw std::invalid_argument("no code page named");
    UErrorCode status = U_ZERO_ERROR;
    UConverterPtr converter(ucnv_open(codePage, &status));
    if (U_FAILURE(status) || converter == nullptr)
        throw std::invalid_argument("unknown code page \"" + std::string(name) + "\"");
    return std::make_unique<IcuTextConverter>(std::string(name), std::move(converter));
}

} // namespace kx
