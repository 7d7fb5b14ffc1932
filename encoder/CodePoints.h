// Character references of Unicode code points, for pages in UTF-8: one reference per code point
// ("&#322;" for l-stroke) where EncodeCharRefs writes one per byte of the ANSI code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwerk
{

enum class CodePointStatus
{
    Ok,
    // The bytes at ErrorOffset do not begin a well-formed UTF-8 sequence (overlong forms,
    // surrogates and values above U+10FFFF included).
    InvalidUtf8,
    // U+0080 to U+009F: a browser reads most of "&#128;" to "&#159;" as Windows-1252 characters,
    // so no reference writes these faithfully.
    C1Control
};

struct CodePointRefs
{
    CodePointStatus Status = CodePointStatus::Ok;
    // On an error: the byte offset of the offending sequence and, for C1Control, its code point.
    // Text is empty then.
    std::size_t ErrorOffset = 0;
    char32_t CodePoint = 0;
    std::string Text;
};

// U+0080 to U+009F, the C1 controls.
constexpr bool IsC1Control(char32_t codePoint)
{
    return codePoint >= 0x80 && codePoint <= 0x9F;
}

// Appends "&#" + the decimal value of codePoint + ";".
void AppendCodePointRef(std::string& out, char32_t codePoint);

// Every code point of the UTF-8 text as "&#" + decimal value + ";": "a\xC5\x82" gives "&#97;&#322;".
CodePointRefs EncodeCodePointRefs(std::string_view utf8);

// Reads the code point at text[offset]; returns the sequence's length, or 0 when it is not well
// formed (then codePoint is left alone).
std::size_t DecodeUtf8At(std::string_view text, std::size_t offset, char32_t& codePoint);

// Appends codePoint (at most U+10FFFF, not a surrogate) in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace tarnwerk
