#include "cli/levels/Addresses.h"

#include "cli/core/Text.h"
#include "encoder/CodePoints.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace tarnwerk::cli
{
namespace
{

// Unicode letters and digits as the C library's UTF-8 locale classifies them; an object of its own,
// so the program's global locale stays "C".
class UnicodeClasses
{
public:
    UnicodeClasses() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
    ~UnicodeClasses()
    {
        if (locale_ != static_cast<locale_t>(nullptr))
            freelocale(locale_);
    }
    UnicodeClasses(const UnicodeClasses&) = delete;
    UnicodeClasses& operator=(const UnicodeClasses&) = delete;

    bool IsAlnum(char32_t c) const
    {
        return locale_ != static_cast<locale_t>(nullptr) && iswalnum_l(static_cast<wint_t>(c), locale_);
    }
    bool IsAlpha(char32_t c) const
    {
        return locale_ != static_cast<locale_t>(nullptr) && iswalpha_l(static_cast<wint_t>(c), locale_);
    }

private:
    locale_t locale_;
};

const UnicodeClasses& Classes()
{
    static const UnicodeClasses classes;
    return classes;
}

bool IsAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class Class
{
    Local,
    Domain,
    Letter
};

bool InClass(char32_t c, Class cls)
{
    if (c < 0x80)
    {
        switch (cls)
        {
        case Class::Local:
            return IsAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
        case Class::Domain:
            return IsAsciiAlnum(c) || c == '.' || c == '-';
        case Class::Letter:
            return IsAsciiLetter(c);
        }
        return false;
    }
    return cls == Class::Letter ? Classes().IsAlpha(c) : Classes().IsAlnum(c);
}

// The code point at i and its length; with unicode off (or a broken sequence) every byte above 127
// is one unit outside every class.
std::size_t UnitAt(std::string_view text, std::size_t i, bool unicode, char32_t& c)
{
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 || !unicode)
    {
        c = byte < 0x80 ? byte : 0xFFFF'FFFF;
        return 1;
    }
    const std::size_t length = DecodeUtf8At(text, i, c);
    if (length == 0)
    {
        c = 0xFFFF'FFFF;
        return 1;
    }
    return length;
}

// Start of the unit that ends just before i (i > 0).
std::size_t UnitBefore(std::string_view text, std::size_t i, bool unicode)
{
    std::size_t j = i - 1;
    if (!unicode)
        return j;
    const std::size_t limit = i >= 4 ? i - 4 : 0;
    while (j > limit && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
        --j;
    char32_t c;
    // A broken sequence counts byte by byte.
    return UnitAt(text, j, unicode, c) == i - j ? j : i - 1;
}

// The end of the domain part beginning at start, or 0 when none matches there: the run of domain
// characters, cut after the letters that follow its last dot which has a character before it and
// at least two letters after it (where a regular expression's backtracking stops).
std::size_t MatchDomain(std::string_view text, std::size_t start, bool unicode)
{
    std::size_t dots[64];
    std::size_t dotCount = 0;
    bool overflow = false;
    std::size_t i = start;
    while (i < text.size())
    {
        char32_t c;
        const std::size_t length = UnitAt(text, i, unicode, c);
        if (!InClass(c, Class::Domain))
            break;
        if (c == '.' && i > start)
        {
            if (dotCount == 64)
                overflow = true, dotCount = 0;
            dots[dotCount++] = i;
        }
        i += length;
    }
    const std::size_t runEnd = i;
    const auto tryDot = [&](std::size_t dot) -> std::size_t {
        std::size_t j = dot + 1;
        std::size_t letters = 0;
        while (j < runEnd)
        {
            char32_t c;
            const std::size_t length = UnitAt(text, j, unicode, c);
            if (!InClass(c, Class::Letter))
                break;
            ++letters;
            j += length;
        }
        return letters >= 2 ? j : 0;
    };
    for (std::size_t k = dotCount; k > 0; --k)
    {
        if (const std::size_t end = tryDot(dots[k - 1]))
            return end;
    }
    if (overflow)
    {
        // More than 64 dots in one run: look at the remaining ones from the right, one by one.
        std::size_t j = dotCount > 0 ? dots[0] : runEnd;
        while (j > start + 1)
        {
            j = UnitBefore(text, j, unicode);
            if (text[j] == '.' && j > start)
            {
                if (const std::size_t end = tryDot(j))
                    return end;
            }
        }
    }
    return 0;
}

} // namespace

std::vector<AddressMatch> FindAddresses(std::string_view text, bool unicode)
{
    std::vector<AddressMatch> matches;
    std::size_t from = 0;
    while (from < text.size())
    {
        const void* found = std::memchr(text.data() + from, '@', text.size() - from);
        if (found == nullptr)
            break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t begin = at;
        while (begin > from)
        {
            const std::size_t previous = UnitBefore(text, begin, unicode);
            char32_t c;
            UnitAt(text, previous, unicode, c);
            if (!InClass(c, Class::Local))
                break;
            begin = previous;
        }
        const std::size_t end = begin < at ? MatchDomain(text, at + 1, unicode) : 0;
        if (end == 0)
        {
            from = at + 1;
            continue;
        }
        matches.push_back({begin, end});
        from = end;
    }
    return matches;
}

bool IsLetterOrDigit(char32_t c)
{
    return c < 0x80 ? IsAsciiAlnum(c) : Classes().IsAlnum(c);
}

} // namespace tarnwerk::cli
