#include "cli/levels/WrittenOut.h"

#include "cli/core/Text.h"
#include "encoder/CodePoints.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tarnwerk::cli
{

const char* const kWrittenOutAdvice =
    "written out; write the address plainly and let protect hide it, or ignore it (data-tarnwerk-ignore)";

namespace
{

// Characters a reader does not see: zero-width space, non-joiner and joiner, word joiner, the
// byte order mark as a zero-width no-break space, and the soft hyphen.
bool IsInvisible(char32_t c)
{
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF || c == 0x00AD;
}

// Blanks inside a line: space, tab, no-break space. A line's end ends a written-out address.
std::size_t BlankAt(std::string_view text, std::size_t i)
{
    if (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        return 1;
    if (text.substr(i, 2) == "\xC2\xA0")
        return 2;
    return 0;
}

std::size_t SkipBlanks(std::string_view text, std::size_t i)
{
    while (std::size_t n = BlankAt(text, i))
        i += n;
    return i;
}

// The words that stand for "@" and "." (lower case; "ä" as UTF-8).
constexpr std::string_view kAtWords[] = {"at", "\xC3\xA4t", "aet"};
constexpr std::string_view kDotWords[] = {"dot", "punkt"};

// The word at i, in any case, among words: its length, or 0.
std::size_t WordAt(std::string_view text, std::size_t i, const std::string_view* words, std::size_t count)
{
    for (std::size_t w = 0; w < count; ++w)
    {
        const std::string_view word = words[w];
        if (i + word.size() > text.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k)
        {
            char c = text[i + k];
            if (c == '\xC3' && k + 1 < word.size() && word[k + 1] == '\xA4' && text[i + k + 1] == '\x84')
            {
                ++k; // "Ä"
                continue;
            }
            same = AsciiLower(c) == word[k];
        }
        if (same)
            return word.size();
    }
    return 0;
}

struct Token
{
    char Stands = 0;       // '@' or '.'
    std::size_t End = 0;   // after the token and the blanks that follow it
    bool Capitals = false; // AT or DOT bare, in capitals
};

bool IsWordCharacter(std::string_view text, std::size_t i)
{
    return i < text.size() &&
           (IsAsciiAlnum(static_cast<unsigned char>(text[i])) || static_cast<unsigned char>(text[i]) >= 0x80);
}

// AT, DOT or PUNKT in capitals at j, then blanks and a word character.
bool CapitalsAt(std::string_view text, std::size_t j, Token& token)
{
    for (const auto& [word, stands] : {std::pair<std::string_view, char>{"AT", '@'}, {"DOT", '.'}, {"PUNKT", '.'}})
    {
        if (text.substr(j, word.size()) != word)
            continue;
        const std::size_t after = j + word.size();
        const std::size_t next = SkipBlanks(text, after);
        if (next > after && IsWordCharacter(text, next))
        {
            token = {stands, next, true};
            return true;
        }
    }
    return false;
}

// A written "@" or "." from i on: blanks, then a word in brackets ([at], (dot), {punkt}, <at>) with
// blanks inside them, then blanks; or, with blanks on both sides, AT, DOT or PUNKT in capitals.
bool TokenAt(std::string_view text, std::size_t i, Token& token)
{
    std::size_t j = SkipBlanks(text, i);
    const bool blankBefore = j > i;
    static constexpr std::string_view kOpen = "[({<";
    static constexpr std::string_view kClose = "])}>";
    if (j < text.size() && kOpen.find(text[j]) != std::string_view::npos)
    {
        const char close = kClose[kOpen.find(text[j])];
        std::size_t k = SkipBlanks(text, j + 1);
        char stands = 0;
        if (std::size_t n = WordAt(text, k, kAtWords, std::size(kAtWords)))
            stands = '@', k += n;
        else if (std::size_t m = WordAt(text, k, kDotWords, std::size(kDotWords)))
            stands = '.', k += m;
        if (stands == 0)
            return false;
        k = SkipBlanks(text, k);
        if (k >= text.size() || text[k] != close)
            return false;
        token = {stands, SkipBlanks(text, k + 1), false};
        return true;
    }
    return blankBefore && CapitalsAt(text, j, token);
}

// Whether text may hold what the reading below takes for written out: a bracketed word for "@" or
// ".", AT, DOT or PUNKT in capitals before a blank and a word, or an invisible character, anywhere
// (the blank before the capitals and the word before either not asked for). Most texts hold none,
// and are spared their reading: a look at the few bytes that can begin one.
bool MayHoldWrittenOut(std::string_view text)
{
    static constexpr auto kBegins = [] {
        std::array<bool, 256> begins{};
        for (const unsigned char c : std::string_view("[({<ADP\xC2\xE2\xEF"))
            begins[c] = true;
        return begins;
    }();
    Token token;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!kBegins[c])
            continue;
        if (c >= 0x80)
        {
            char32_t decoded = 0;
            if (DecodeUtf8At(text, i, decoded) != 0 && IsInvisible(decoded))
                return true;
        }
        else if (c == 'A' || c == 'D' || c == 'P')
        {
            if (CapitalsAt(text, i, token))
                return true;
        }
        else if (TokenAt(text, i, token))
        {
            return true;
        }
    }
    return false;
}

std::string Named(char32_t c)
{
    char name[16];
    std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
    return name;
}

} // namespace

std::vector<WrittenOutAddress> FindWrittenOutAddresses(std::string_view text, bool unicode, AddressPattern pattern)
{
    if (!MayHoldWrittenOut(text))
        return {};
    // The text as the deobfuscation reads it, each byte mapped to where it stands in text, and
    // where the text was written out (a token, an invisible character).
    MappedText read;
    std::vector<std::size_t> writtenAt;  // in text
    std::vector<std::size_t> capitalsAt; // in text: AT or DOT in capitals
    for (std::size_t i = 0; i < text.size();)
    {
        // A token stands right after a letter or digit of what it joins, never at the start.
        const bool afterWord = !read.Text.empty() && (IsAsciiAlnum(static_cast<unsigned char>(read.Text.back())) ||
                                                      static_cast<unsigned char>(read.Text.back()) >= 0x80);
        Token token;
        if (afterWord && TokenAt(text, i, token))
        {
            read.Append(token.Stands, static_cast<std::uint32_t>(i));
            writtenAt.push_back(i);
            if (token.Capitals)
                capitalsAt.push_back(i);
            i = token.End;
            continue;
        }
        char32_t c = 0;
        std::size_t length = DecodeUtf8At(text, i, c);
        if (length == 0)
            length = 1, c = 0xFFFD;
        if (IsInvisible(c))
        {
            writtenAt.push_back(i);
            i += length;
            continue;
        }
        read.Append(text.substr(i, length), static_cast<std::uint32_t>(i));
        i += length;
    }
    if (writtenAt.empty())
        return {};

    std::vector<WrittenOutAddress> found;
    for (const AddressMatch& match : FindRealAddresses(read.Text, unicode, pattern))
    {
        const std::size_t begin = read.Offsets[match.Begin];
        char32_t last;
        const std::size_t lastAt = read.Offsets[match.End - 1];
        const std::size_t end = lastAt + std::max<std::size_t>(1, DecodeUtf8At(text, lastAt, last));
        const auto inside = [&](const std::vector<std::size_t>& at) {
            const auto first = std::lower_bound(at.begin(), at.end(), begin);
            return first != at.end() && *first < end;
        };
        if (!inside(writtenAt))
            continue; // the pattern finds it as it stands
        const std::string address = read.Text.substr(match.Begin, match.End - match.Begin);
        // Capitals all round are a shouted sentence, not an address written out.
        if (inside(capitalsAt) && std::none_of(address.begin(), address.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
            }))
            continue;
        std::string written;
        for (std::size_t i = begin; i < end;)
        {
            char32_t c = 0;
            std::size_t length = DecodeUtf8At(text, i, c);
            if (length == 0)
                length = 1;
            if (IsInvisible(c))
                written += Named(c);
            else
                written.append(text.substr(i, length));
            i += length;
        }
        found.push_back({begin, end, address, std::move(written)});
    }
    return found;
}

} // namespace tarnwerk::cli
