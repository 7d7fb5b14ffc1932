// Texts that a harvester reads out of a page, each byte tied to the page byte it came from.
#pragma once

#include "encoder/CodePoints.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// Text (UTF-8, or bytes where a page's bytes are no text) with, for every byte of it, the offset
// of the first source byte that contributes to it: the "&" of a reference, the "%" of an escape,
// the first byte of a literal character.
struct MappedText
{
    std::string Text;
    std::vector<std::uint32_t> Offsets;

    void Append(std::string_view bytes, std::uint32_t offset)
    {
        Text.append(bytes);
        Offsets.insert(Offsets.end(), bytes.size(), offset);
    }
    void Append(char byte, std::uint32_t offset)
    {
        Text.push_back(byte);
        Offsets.push_back(offset);
    }
    // codePoint in UTF-8, every byte of it standing at offset.
    void AppendCodePoint(char32_t codePoint, std::uint32_t offset)
    {
        const std::size_t before = Text.size();
        AppendUtf8(Text, codePoint);
        Offsets.insert(Offsets.end(), Text.size() - before, offset);
    }
    void Append(const MappedText& other)
    {
        Text.append(other.Text);
        Offsets.insert(Offsets.end(), other.Offsets.begin(), other.Offsets.end());
    }
};

// The bytes of text, byte i standing at offset base + i.
MappedText Identity(std::string_view text, std::uint32_t base);

// The value of a hexadecimal digit, or -1 for any other character.
int HexValue(char c);

// An ASCII letter or digit: the characters of a reference's name, and of an address's ASCII part.
constexpr bool IsAsciiAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// HTML's ASCII whitespace: space, tab, line feed, form feed, carriage return.
constexpr bool IsHtmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII upper case letters lowered, every other byte kept: HTML's case-insensitive names and
// values are ASCII, and a UTF-8 byte must not change.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
std::string AsciiLower(std::string_view text);
// text in ASCII lower case with HTML's whitespace taken out ("Display : None" as "display:none").
std::string LowerNoBlanks(std::string_view text);

// Character references decoded as an HTML5 parser decodes them in text: numeric ones (with the
// Windows-1252 reading of 128..159 and U+FFFD for 0, surrogates and values past U+10FFFF) and the
// named ones of the HTML5 list, the legacy names without ";" included, longest name first.
MappedText DecodeReferences(const MappedText& text);

// The references decoded by the rules for attribute values (a legacy name without ";" before a
// letter, a digit or "=" stays as it is).
MappedText DecodeAttributeReferences(const MappedText& text);

// The value of an attribute as a browser reads its source bytes (between the quotes): line breaks
// as LF, NUL as U+FFFD, references decoded by the rules for attributes. Other characters stay as
// they are, the controls and noncharacters included.
std::string DecodeAttributeValue(std::string_view raw);

// text equals lowerWord (ASCII lower case) but for the case of ASCII letters.
bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord);

// Every "mailto:" URL (up to a quote, "<", ">" or white space) with its %HH escapes decoded.
MappedText DecodeMailtoEscapes(const MappedText& text);

// Windows-1252: the code point of a byte (0x81, 0x8D, 0x8F, 0x90 and 0x9D stay C1 controls, as
// browsers read them), and the byte of a code point, or -1 when the code page has none.
char32_t Windows1252ToCodePoint(unsigned char byte);
int CodePointToWindows1252(char32_t codePoint);

// Where the bytes of a UTF-8 conversion of a single-byte text stand in that text. Only the
// characters that became several bytes are listed, so a mostly ASCII page needs next to nothing.
class OffsetMap
{
public:
    // A character of the source at utf8Offset took length (2 or 3) bytes.
    void AddWide(std::uint32_t utf8Offset, std::uint32_t length)
    {
        wide_.push_back({utf8Offset, length, extra_});
        extra_ += length - 1;
    }
    // The source offset of the UTF-8 byte at utf8Offset (or of the end).
    std::uint32_t SourceOffset(std::uint32_t utf8Offset) const;

private:
    struct Wide
    {
        std::uint32_t Utf8Offset;
        std::uint32_t Length;
        std::uint32_t ExtraBefore; // bytes added by the wide characters before this one
    };
    std::vector<Wide> wide_;
    std::uint32_t extra_ = 0;
};

struct ConvertedText
{
    std::string Utf8;
    OffsetMap Map;
};
ConvertedText Windows1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

} // namespace tarnwerk::cli
