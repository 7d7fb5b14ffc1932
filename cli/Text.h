// Texts that a harvester reads out of a page, each byte tied to the page byte it came from.
#pragma once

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
    void Append(const MappedText& other)
    {
        Text.append(other.Text);
        Offsets.insert(Offsets.end(), other.Offsets.begin(), other.Offsets.end());
    }
};

// The bytes of text, byte i standing at offset base + i.
MappedText Identity(std::string_view text, std::uint32_t base);

// Character references decoded as an HTML5 parser decodes them in text: numeric ones (with the
// Windows-1252 reading of 128..159 and U+FFFD for 0, surrogates and values past U+10FFFF) and the
// named ones of the HTML5 list, the legacy names without ";" included, longest name first.
MappedText DecodeReferences(const MappedText& text);

// Every "mailto:" URL (up to a quote, "<", ">" or white space) with its %HH escapes decoded.
MappedText DecodeMailtoEscapes(const MappedText& text);

// Windows-1252: the code point of a byte (0x81, 0x8D, 0x8F, 0x90 and 0x9D stay C1 controls, as
// browsers read them), and the byte of a code point, or -1 when the code page has none.
char32_t Windows1252ToCodePoint(unsigned char byte);
int CodePointToWindows1252(char32_t codePoint);

// The page's bytes in UTF-8 for the parser, with the offset in the page of every UTF-8 byte (one
// more entry for the end).
struct ConvertedText
{
    std::string Utf8;
    std::vector<std::uint32_t> SourceOffsets;
};
ConvertedText Windows1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

} // namespace tarnwerk::cli
