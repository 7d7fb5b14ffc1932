#include "cli/core/Text.h"

#include "encoder/CodePoints.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tarnwerk::cli
{
namespace
{

constexpr std::size_t kLongestEntityName = 32;

// The bytes inline rather than pointers to them: a table of pointers is relocated, every page of
// it written, at each start of the program; this one stays on disk until a lookup reads it.
struct Entity
{
    char NameBytes[kLongestEntityName + 1]; // with its ";" where the list has one
    char ValueBytes[7];                     // UTF-8 of one or two code points

    std::string_view Name() const { return NameBytes; }
    std::string_view Value() const { return ValueBytes; }
};

constexpr Entity kEntities[] = {
#include "Entities.inc"
};

const Entity* FindEntity(std::string_view name)
{
    const auto found = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                        [](const Entity& e, std::string_view n) { return e.Name() < n; });
    return found != std::end(kEntities) && found->Name() == name ? found : nullptr;
}

// Windows-1252's characters for 0x80..0x9F; 0 where the code page has none.
constexpr char16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A numeric reference at text[i] ("&#..."): its code point and length, or length 0.
std::size_t ReadNumericReference(std::string_view text, std::size_t i, char32_t& codePoint)
{
    std::size_t j = i + 2;
    const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex)
        ++j;
    const std::size_t digitsStart = j;
    std::uint32_t value = 0;
    bool tooLarge = false;
    for (; j < text.size(); ++j)
    {
        const int digit = hex ? HexValue(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (value > 0x10FFFF)
            tooLarge = true, value = 0x110000;
    }
    if (j == digitsStart)
        return 0;
    if (j < text.size() && text[j] == ';')
        ++j;
    if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        codePoint = 0xFFFD;
    else if (IsC1Control(value))
        codePoint = Windows1252ToCodePoint(static_cast<unsigned char>(value));
    else
        codePoint = value;
    return j - i;
}

// A named reference at text[i]: its value and length, or length 0.
std::size_t ReadNamedReference(std::string_view text, std::size_t i, std::string_view& value)
{
    std::size_t run = 0;
    while (run < kLongestEntityName && i + 1 + run < text.size() && IsAsciiAlnum(text[i + 1 + run]))
        ++run;
    if (run == 0)
        return 0;
    std::string name(text.substr(i + 1, run));
    if (i + 1 + run < text.size() && text[i + 1 + run] == ';')
    {
        name.push_back(';');
        if (const Entity* entity = FindEntity(name))
        {
            value = entity->Value();
            return run + 2;
        }
        name.pop_back();
    }
    for (std::size_t length = run; length > 0; --length)
    {
        if (const Entity* entity = FindEntity(std::string_view(name).substr(0, length)))
        {
            value = entity->Value();
            return length + 1;
        }
    }
    return 0;
}

bool EndsUrl(char c)
{
    return c == '"' || c == '\'' || c == '<' || c == '>' || c == '`' || c == ' ' || c == '\t' || c == '\n' ||
           c == '\r' || c == '\f';
}

} // namespace

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

std::string LowerNoBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        if (!IsHtmlBlank(c))
            out.push_back(AsciiLower(c));
    }
    return out;
}

MappedText Identity(std::string_view text, std::uint32_t base)
{
    MappedText mapped;
    mapped.Text.assign(text);
    mapped.Offsets.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        mapped.Offsets[i] = base + static_cast<std::uint32_t>(i);
    return mapped;
}

namespace
{

// inAttribute: a named reference without its ";" followed by "=" or a letter or digit stays as
// written, as the HTML tokenizer keeps it in an attribute value (a query's "&copy=2").
MappedText DecodeReferencesIn(const MappedText& in, bool inAttribute)
{
    const std::string_view text = in.Text;
    MappedText out;
    out.Text.reserve(text.size());
    out.Offsets.reserve(text.size());
    std::size_t copied = 0;
    const auto copyUpTo = [&](std::size_t end) {
        out.Text.append(text.substr(copied, end - copied));
        out.Offsets.insert(out.Offsets.end(), in.Offsets.begin() + static_cast<std::ptrdiff_t>(copied),
                           in.Offsets.begin() + static_cast<std::ptrdiff_t>(end));
    };
    for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i))
    {
        std::size_t length = 0;
        std::string decoded;
        if (i + 1 < text.size() && text[i + 1] == '#')
        {
            char32_t codePoint = 0;
            length = ReadNumericReference(text, i, codePoint);
            if (length != 0)
                AppendUtf8(decoded, codePoint);
        }
        else
        {
            std::string_view value;
            length = ReadNamedReference(text, i, value);
            const bool keptInAttribute = inAttribute && length != 0 && text[i + length - 1] != ';' &&
                                         i + length < text.size() &&
                                         (text[i + length] == '=' || IsAsciiAlnum(text[i + length]));
            if (keptInAttribute)
                length = 0;
            decoded.assign(value);
        }
        if (length == 0)
        {
            ++i;
            continue;
        }
        copyUpTo(i);
        out.Append(decoded, in.Offsets[i]);
        i += length;
        copied = i;
    }
    copyUpTo(text.size());
    return out;
}

} // namespace

MappedText DecodeReferences(const MappedText& text)
{
    return DecodeReferencesIn(text, false);
}

MappedText DecodeAttributeReferences(const MappedText& text)
{
    return DecodeReferencesIn(text, true);
}

std::string DecodeAttributeValue(std::string_view raw)
{
    MappedText normalised;
    normalised.Text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] == '\r')
        {
            normalised.Text.push_back('\n');
            i += i + 1 < raw.size() && raw[i + 1] == '\n';
        }
        else if (raw[i] == '\0')
        {
            AppendUtf8(normalised.Text, 0xFFFD);
        }
        else
        {
            normalised.Text.push_back(raw[i]);
        }
    }
    normalised.Offsets.assign(normalised.Text.size(), 0);
    return DecodeReferencesIn(normalised, true).Text;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (AsciiLower(text[i]) != lowerWord[i])
            return false;
    }
    return true;
}

MappedText DecodeMailtoEscapes(const MappedText& in)
{
    const std::string_view text = in.Text;
    MappedText out;
    out.Text.reserve(text.size());
    out.Offsets.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        // Up to the next "mailto:" (found by its colon) the text is taken as it stands.
        std::size_t url = text.size();
        for (std::size_t colon = text.find(':', i + 6); colon != std::string_view::npos;
             colon = text.find(':', colon + 1))
        {
            if (EqualsIgnoringCase(text.substr(colon - 6, 6), "mailto"))
            {
                url = colon - 6;
                break;
            }
        }
        out.Text.append(text.substr(i, url - i));
        out.Offsets.insert(out.Offsets.end(), in.Offsets.begin() + static_cast<std::ptrdiff_t>(i),
                           in.Offsets.begin() + static_cast<std::ptrdiff_t>(url));
        i = url;
        for (; i < text.size() && !EndsUrl(text[i]); ++i)
        {
            const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
            const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
            if (low >= 0)
            {
                out.Append(static_cast<char>(high * 16 + low), in.Offsets[i]);
                i += 2;
            }
            else
            {
                out.Append(text[i], in.Offsets[i]);
            }
        }
    }
    return out;
}

char32_t Windows1252ToCodePoint(unsigned char byte)
{
    if (IsC1Control(byte) && kHighControls[byte - 0x80] != 0)
        return kHighControls[byte - 0x80];
    return byte;
}

int CodePointToWindows1252(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    // The five bytes without a character stand for the C1 controls of the same number.
    if (IsC1Control(codePoint) && kHighControls[codePoint - 0x80] == 0)
        return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i)
    {
        if (kHighControls[i] != 0 && kHighControls[i] == codePoint)
            return 0x80 + i;
    }
    return -1;
}

std::uint32_t OffsetMap::SourceOffset(std::uint32_t utf8Offset) const
{
    const auto after = std::upper_bound(wide_.begin(), wide_.end(), utf8Offset,
                                        [](std::uint32_t o, const Wide& w) { return o < w.Utf8Offset; });
    if (after == wide_.begin())
        return utf8Offset;
    const Wide& w = *std::prev(after);
    if (utf8Offset < w.Utf8Offset + w.Length)
        return w.Utf8Offset - w.ExtraBefore;
    return utf8Offset - (w.ExtraBefore + w.Length - 1);
}

ConvertedText Windows1252ToUtf8(std::string_view bytes)
{
    ConvertedText converted;
    converted.Utf8.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // A run of ASCII, the most of a page, is the same bytes in UTF-8: copied at once.
        std::size_t ascii = i;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii > i)
        {
            converted.Utf8.append(bytes.data() + i, ascii - i);
            i = ascii - 1;
            continue;
        }
        const auto before = static_cast<std::uint32_t>(converted.Utf8.size());
        AppendUtf8(converted.Utf8, Windows1252ToCodePoint(static_cast<unsigned char>(bytes[i])));
        const auto length = static_cast<std::uint32_t>(converted.Utf8.size()) - before;
        if (length > 1)
            converted.Map.AddWide(before, length);
    }
    return converted;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        // Long ASCII stretches are the common case: eight bytes at a time.
        if (i + 8 <= bytes.size())
        {
            std::uint64_t eight;
            std::memcpy(&eight, bytes.data() + i, 8);
            if ((eight & 0x8080808080808080ULL) == 0)
            {
                i += 8;
                continue;
            }
        }
        char32_t codePoint;
        const std::size_t length = DecodeUtf8At(bytes, i, codePoint);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace tarnwerk::cli
