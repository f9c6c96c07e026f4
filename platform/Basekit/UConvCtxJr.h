// Text converter between UTF-16 and one 8-bit code page, made by name.
#pragma once

#include <memory>
#include <string>

namespace kx {

class UConvCtxJr {
public:
    virtual ~UConvCtxJr() = default;

    // Converts a NUL-terminated UTF-16 text into the converter's code page.
    // Characters the code page cannot hold become its substitution character
    // ("?" for Big5), except invisible ones (U+200B, U+FEFF and the other
    // default-ignorable characters), which are dropped.
    // The flag is carried for callers that pass 1; it changes nothing here.
    virtual std::string wideToText(const char16_t* text, int flag) = 0;

    // The same for a text of a known length (no NUL needed).
    virtual std::string wideToText(const char16_t* text, size_t length, int flag) = 0;

    // Converts 8-bit text in the code page into UTF-16; for Big5 the
    // extension codes read back as the characters they were written from.
    virtual std::u16string textToWide(const char* text) = 0;

    virtual const std::string& getCodePage() const = 0;
};

// Makes a converter for a code page that ICU knows ("big5", "utf-8", ...).
// Big5 ("big5" and its ICU aliases such as "windows-950") is ICU's cp950 table
// completed by the ETEN extensions and Big5 symbols that Big5 text in use
// carries, so kana, Cyrillic and circled numbers keep their codes; U+0080,
// which that table maps to a byte no Big5 decoder reads, is substituted.
// Throws std::invalid_argument naming the code page when ICU does not know it.
std::unique_ptr<UConvCtxJr> Common_createUConvCtxJr(const char* codePage);

} // namespace kx
