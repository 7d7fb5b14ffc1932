#include "cli/levels/Prefilter.h"

#include "cli/core/Text.h"

#include <cstring>

namespace tarnwerk::cli
{
namespace
{

constexpr unsigned Bit(Decoding decoding)
{
    return 1u << static_cast<unsigned>(decoding);
}

constexpr unsigned kEvery =
    Bit(Decoding::Plain) | Bit(Decoding::Page) | Bit(Decoding::Feed) | Bit(Decoding::Script) | Bit(Decoding::Style);

// The value of the digits from at on (at most maxDigits of them, base 10 or 16), capped past
// U+10FFFF; digits: how many there were.
char32_t ValueOfDigits(std::string_view bytes, std::size_t at, int base, std::size_t maxDigits, std::size_t& digits)
{
    char32_t value = 0;
    digits = 0;
    for (; at < bytes.size() && digits < maxDigits; ++at, ++digits)
    {
        const int digit =
            base == 16 ? HexValue(bytes[at]) : (bytes[at] >= '0' && bytes[at] <= '9' ? bytes[at] - '0' : -1);
        if (digit < 0)
            break;
        value = value > 0x10FFFF ? value : value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
    }
    return value;
}

// "&#64", "&#x40" (";" or not, leading zeros or not): the character reference at at stands for c.
bool NumericReference(std::string_view bytes, std::size_t at, char32_t c)
{
    std::size_t i = at + 2; // after "&#"
    const bool hex = i < bytes.size() && (bytes[i] == 'x' || bytes[i] == 'X');
    std::size_t digits = 0;
    return ValueOfDigits(bytes, i + (hex ? 1 : 0), hex ? 16 : 10, std::string_view::npos, digits) == c && digits > 0;
}

// "\x40", "\u0040", "\u{40}", "\100" (legacy octal: up to three digits, at most \377): the
// script escape at at stands for c (as levels/Script reads it).
bool ScriptEscape(std::string_view bytes, std::size_t at, char32_t c)
{
    if (at + 1 >= bytes.size())
        return false;
    std::size_t digits = 0;
    const char kind = bytes[at + 1];
    if (kind >= '0' && kind <= '7')
    {
        char32_t value = 0;
        for (std::size_t i = at + 1; i < at + 4 && i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '7' &&
                                     value * 8 + static_cast<char32_t>(bytes[i] - '0') <= 0377;
             ++i)
            value = value * 8 + static_cast<char32_t>(bytes[i] - '0');
        return value == c;
    }
    if (kind == 'x')
        return ValueOfDigits(bytes, at + 2, 16, 2, digits) == c && digits == 2;
    if (kind == 'u' && at + 2 < bytes.size() && bytes[at + 2] == '{')
        return ValueOfDigits(bytes, at + 3, 16, std::string_view::npos, digits) == c && digits > 0;
    if (kind == 'u')
        return ValueOfDigits(bytes, at + 2, 16, 4, digits) == c && digits == 4;
    return false;
}

// "\40", "\000040": the style sheet escape at at stands for c.
bool StyleEscape(std::string_view bytes, std::size_t at, char32_t c)
{
    std::size_t digits = 0;
    return ValueOfDigits(bytes, at + 1, 16, 6, digits) == c && digits > 0;
}

// A form of a character in a file's bytes: where it begins (found by the library's vectorised
// search), and whether what stands there is that character (null: the beginning says it).
struct Form
{
    Level From; // the lowest level that decodes it
    unsigned Decodings;
    char32_t Stands; // "@", or the "%" of a mailto: escape (levels 2 and up)
    const char* Begins;
    bool (*StandsFor)(std::string_view bytes, std::size_t at, char32_t c);
    bool ByParser = false; // decoded by the file's own parser (see decodedAt)
};

// Every form of "@" and "%" that levels 0 to 2 decode, by the decoding that reads it.
constexpr Form kForms[] = {
    {Level::RawSource, kEvery, '@', "@", nullptr},
    // The XML parser decodes character references in the HTML a feed carries, which level 0 reads.
    {Level::RawSource, Bit(Decoding::Feed), '@', "&#", NumericReference, true},
    {Level::References, Bit(Decoding::Page), '@', "&#", NumericReference},
    {Level::References, Bit(Decoding::Page), '@', "&commat;", nullptr},
    {Level::References, Bit(Decoding::Script), '@', "\\", ScriptEscape},
    {Level::References, Bit(Decoding::Style), '@', "\\", StyleEscape},
    // A feed's references pass two decoders, so a reference can be written with references:
    // any "#" may begin a numeric one, and a name is as the second decoder reads it.
    {Level::References, Bit(Decoding::Feed), '@', "#", nullptr},
    {Level::References, Bit(Decoding::Feed), '@', "commat;", nullptr},
    {Level::MailtoEscapes, kEvery, '%', "%", nullptr},
    {Level::MailtoEscapes, Bit(Decoding::Page), '%', "&#", NumericReference},
    {Level::MailtoEscapes, Bit(Decoding::Page), '%', "&percnt;", nullptr},
    {Level::MailtoEscapes, Bit(Decoding::Feed), '%', "percnt;", nullptr},
    {Level::MailtoEscapes, Bit(Decoding::Script), '%', "\\", ScriptEscape},
    {Level::MailtoEscapes, Bit(Decoding::Style), '%', "\\", StyleEscape},
};

bool Holds(std::string_view bytes, const Form& form, const std::function<bool(std::size_t)>& decodedAt)
{
    const std::string_view begins = form.Begins;
    for (std::size_t at = bytes.find(begins); at != std::string_view::npos; at = bytes.find(begins, at + 1))
    {
        if ((form.StandsFor == nullptr || form.StandsFor(bytes, at, form.Stands)) &&
            (!form.ByParser || !decodedAt || decodedAt(at)))
            return true;
    }
    return false;
}

} // namespace

bool MayHoldAddress(std::string_view bytes, Level maxLevel, Decoding decoding,
                    const std::function<bool(std::size_t)>& decodedAt)
{
    if (maxLevel >= Level::TextContent)
        return true;
    for (const Form& form : kForms)
    {
        if (form.From <= maxLevel && (form.Decodings & Bit(decoding)) != 0 && Holds(bytes, form, decodedAt))
            return true;
    }
    return false;
}

} // namespace tarnwerk::cli
