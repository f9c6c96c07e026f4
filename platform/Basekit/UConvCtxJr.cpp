// Text converters on ICU's ucnv: one UConverter per object, so a converter
// must not be shared between threads. Both directions stream through a fixed
// buffer, so any length converts without sizing the output up front.
#include "Basekit/UConvCtxJr.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "Basekit/internal/Big5Extensions.h"

namespace kx {
namespace {

struct UConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using UConverterPtr = std::unique_ptr<UConverter, UConverterCloser>;

// What ICU opens for "big5", "windows-950", "ms950" and their other aliases.
constexpr const char* kIcuBig5Name = "windows-950-2000";

// ICU's fromUnicode callback for Big5: a character ICU's table lacks is looked
// up in the Big5 extensions first; anything else gets ICU's own substitution
// (which drops default-ignorable characters such as U+200B and U+FEFF).
void writeBig5Extension(const void* context, UConverterFromUnicodeArgs* args,
                        const UChar* codeUnits, int32_t length, UChar32 codePoint,
                        UConverterCallbackReason reason, UErrorCode* status) {
    if (reason == UCNV_UNASSIGNED) {
        if (std::optional<uint16_t> code = big5ExtensionCode(static_cast<char32_t>(codePoint))) {
            const char bytes[2] = {static_cast<char>(*code >> 8), static_cast<char>(*code & 0xff)};
            *status = U_ZERO_ERROR;
            ucnv_cbFromUWriteBytes(args, bytes, 2, 0, status);
            return;
        }
    }
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(context, args, codeUnits, length, codePoint, reason, status);
}

class IcuTextConverter final : public UConvCtxJr {
public:
    IcuTextConverter(std::string codePage, UConverterPtr converter)
        : codePage_(std::move(codePage)), converter_(std::move(converter)) {
        UErrorCode status = U_ZERO_ERROR;
        big5_ = std::strcmp(ucnv_getName(converter_.get(), &status), kIcuBig5Name) == 0;
        if (big5_) {
            ucnv_setFromUCallBack(converter_.get(), writeBig5Extension, nullptr, nullptr, nullptr,
                                  &status);
            learnExtensionsFromPrivateUse();
        }
    }

    std::string wideToText(const char16_t* text, int flag) override {
        if (text == nullptr)
            return {};
        return wideToText(text, std::char_traits<char16_t>::length(text), flag);
    }

    std::string wideToText(const char16_t* text, size_t length, int /*flag*/) override {
        std::string out;
        if (text == nullptr)
            return out;
        // ICU's cp950 table maps U+0080 to the single byte 0x80, which no Big5
        // decoder reads: it is substituted like any character without a code.
        std::u16string withoutC1;
        if (big5_ && std::find(text, text + length, u'\u0080') != text + length) {
            withoutC1.assign(text, length);
            std::replace(withoutC1.begin(), withoutC1.end(), u'\u0080', u'\uFFFD');
            text = withoutC1.data();
        }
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
        for (char16_t& unit : out) {
            const auto found = extensionOfPrivateUse_.find(unit);
            if (found != extensionOfPrivateUse_.end())
                unit = found->second;
        }
        return out;
    }

    const std::string& getCodePage() const override { return codePage_; }

private:
    // ICU's cp950 table reads the extension codes as private-use characters
    // (C7 63 as U+F732): what each one stands for is learnt here, from ICU
    // itself, so that text read back gives the characters it was made from.
    void learnExtensionsFromPrivateUse() {
        for (const Big5Extension& extension : big5Extensions()) {
            const char bytes[2] = {static_cast<char>(extension.code >> 8),
                                   static_cast<char>(extension.code & 0xff)};
            UChar decoded[2];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = ucnv_toUChars(converter_.get(), decoded, 2, bytes, 2, &status);
            if (U_SUCCESS(status) && length == 1 && decoded[0] >= 0xE000 && decoded[0] <= 0xF8FF)
                extensionOfPrivateUse_[decoded[0]] = static_cast<char16_t>(extension.codePoint);
        }
    }

    std::string codePage_;
    UConverterPtr converter_;
    bool big5_ = false;
    std::unordered_map<char16_t, char16_t> extensionOfPrivateUse_; // Big5 only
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
