// Text converters: known characters in big5 and other code pages, the
// substitution of what a code page cannot hold, texts longer than one
// conversion buffer, the length overload, and unknown code pages.
#include "Basekit/UConvCtxJr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace kx {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

const char16_t kLoneSurrogate[] = {0xD800, u'x', 0};

TEST(UConvCtxJrTest, WideToTextInCodePage) {
    struct Case {
        const char* codePage;
        const char16_t* wide;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"big5", u"\u4E2D", "\xA4\xA4", "a known Han character"},
        {"big5", u"Gate 7", "Gate 7", "ASCII passes unchanged"},
        {"big5", u"A\u4E2D B", "A\xA4\xA4 B", "mixed single and double bytes"},
        {"big5", u"A\U0001F600B", "A?B", "unmappable character becomes the substitute"},
        {"big5", kLoneSurrogate, "?x", "ill-formed UTF-16 is substituted, not thrown"},
        {"big5", u"", "", "empty text"},
        {"utf-8", u"\u4E2D", "\xE4\xB8\xAD", "another code page"},
        {"windows-1252", u"caf\u00E9", "caf\xE9", "a single-byte code page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<UConvCtxJr> converter = Common_createUConvCtxJr(c.codePage);
        EXPECT_EQ(converter->wideToText(c.wide, 1), c.text);
    }
}

// Characters that Big5 text in use encodes beyond ICU's cp950 table. The bytes
// are those that Python's "big5" and "cp950" codecs both give.
TEST(UConvCtxJrTest, Big5CoversTheEtenExtensions) {
    struct Case {
        const char16_t* wide;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {u"\u30CB", "\xC7\x63", "katakana NI"},
        {u"\u3041\u30F6\u30FE", "\xC6\xA5\xC7\xB0\xC6\xA1", "hiragana and katakana rows"},
        {u"\u00A5", "\xA2\x44", "yen sign"},
        {u"\u00A2\u00A3\u2022", "\xA2\x46\xA2\x47\xA1\x45", "cent, pound and bullet"},
        {u"\u2460\u2469", "\xC7\xE9\xC7\xF2", "circled one and ten"},
        {u"\u2474\u247D", "\xC7\xF3\xC7\xFC", "parenthesised one and ten"},
        {u"\u3005", "\xC6\xA4", "ideographic iteration mark"},
        {u"\u0414\u042F\u0451", "\xC7\xB1\xC7\xC7\xC7\xCE", "Cyrillic DE, YA and small IO"},
        {u"Cam \u30CB-\u4E2D", "Cam \xC7\x63-\xA4\xA4", "mixed with ASCII and Han"},
        {u"\u0080", "?", "U+0080 has no Big5 code"},
        {u"A\u0080B\u0081", "A?B?", "C1 controls are substituted"},
        {u"A\u200BB\uFEFF", "AB", "invisible characters are dropped"},
    };
    for (const char* name : {"big5", "windows-950"}) {
        std::unique_ptr<UConvCtxJr> converter = Common_createUConvCtxJr(name);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.why);
            EXPECT_EQ(converter->wideToText(c.wide, 1), c.text);
        }
    }
}

// Text made from extension characters reads back as those characters, not as
// the private-use characters ICU's table has for the codes.
TEST(UConvCtxJrTest, Big5ExtensionsReadBack) {
    std::unique_ptr<UConvCtxJr> converter = Common_createUConvCtxJr("big5");
    const std::u16string wide =
        u"Cam \u30CB\u3041\u30F6\u30FE\u2460\u247D\u3005\u0414\u0451-\u4E2D";
    EXPECT_EQ(converter->textToWide(converter->wideToText(wide.c_str(), 1).c_str()), wide);
    EXPECT_EQ(converter->textToWide("\xC7\x63"), u"\u30CB");
}

TEST(UConvCtxJrTest, LengthOverloadReadsExactlyTheSlot) {
    std::unique_ptr<UConvCtxJr> converter = Common_createUConvCtxJr("big5");
    // A slot filled to its end without a NUL: a heap buffer of exactly that
    // size, so reading past it shows under AddressSanitizer.
    std::vector<char16_t> slot = {u'G', u'a', u't', u'e'};
    EXPECT_EQ(converter->wideToText(slot.data(), slot.size(), 1), "Gate");
    EXPECT_EQ(converter->wideToText(u"ABCDEF", 3, 1), "ABC");
    EXPECT_EQ(converter->wideToText(u"ABC", 0, 1), "");
}

TEST(UConvCtxJrTest, TextsLongerThanOneBufferConvertWhole) {
    std::unique_ptr<UConvCtxJr> converter = Common_createUConvCtxJr("big5");
    const std::u16string wide(3000, u'\u4E2D');
    std::string text;
    for (size_t i = 0; i < wide.size(); ++i)
        text += "\xA4\xA4";

    EXPECT_EQ(converter->wideToText(wide.c_str(), 1), text);
    EXPECT_EQ(converter->textToWide(text.c_str()), wide);
}

TEST(UConvCtxJrTest, TextToWideReversesTheCodePage) {
    std::unique_ptr<UConvCtxJr> converter = Common_createUConvCtxJr("big5");
    EXPECT_EQ(converter->textToWide("A\xA4\xA4 B"), u"A\u4E2D B");
    EXPECT_EQ(converter->textToWide(""), u"");
    EXPECT_EQ(converter->textToWide("A\xA4"), u"A\uFFFD") << "a lead byte cut off at the end";
    // The converter is reused for the other direction without leftover state.
    EXPECT_EQ(converter->wideToText(u"\u4E2D", 1), "\xA4\xA4");
}

TEST(UConvCtxJrTest, UnknownCodePageThrowsNamingIt) {
    EXPECT_THAT([] { Common_createUConvCtxJr("no-such-code-page"); },
                ThrowsMessage<std::invalid_argument>(HasSubstr("no-such-code-page")));
    // ICU would open its default converter for these.
    EXPECT_THROW(Common_createUConvCtxJr(""), std::invalid_argument);
    EXPECT_THROW(Common_createUConvCtxJr(nullptr), std::invalid_argument);
}

} // namespace
} // namespace kx
