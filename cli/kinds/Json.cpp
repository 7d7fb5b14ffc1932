#include "cli/kinds/Json.h"

#include "cli/kinds/TextFiles.h"
#include "cli/levels/Ladder.h"
#include "cli/levels/Prefilter.h"
#include "cli/levels/Script.h"
#include "cli/levels/TopLevelDomains.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tarnwerk::cli
{
namespace
{

// Reads a JSON text to its end without building it, to learn where it is not JSON.
struct SyntaxOnly
{
    std::optional<std::size_t> ErrorAt;
    std::string Error;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(std::string&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& error)
    {
        // The parser counts the byte it stopped at from 1; its message says what it expected
        // after the line and column it counts itself.
        ErrorAt = position > 0 ? position - 1 : 0;
        const std::string what = error.what();
        const std::size_t column = what.find(", column ");
        const std::size_t reason = column == std::string::npos ? std::string::npos : what.find(": ", column);
        Error = reason == std::string::npos ? what : what.substr(reason + 2);
        return false;
    }
};

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end of the string whose quote stands at begin, or where it breaks the grammar (returned
// with broken set).
std::size_t StringEnd(std::string_view text, std::size_t begin, bool& broken)
{
    for (std::size_t i = begin + 1; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"')
            return i + 1;
        if (c < 0x20)
            break;
        if (c != '\\')
            continue;
        if (++i == text.size())
            break;
        if (text[i] == 'u')
        {
            for (int k = 0; k < 4; ++k)
                if (++i == text.size() || !IsHex(text[i]))
                    return broken = true, i;
        }
        else if (std::strchr("\"\\/bfnrt", text[i]) == nullptr || text[i] == '\0')
        {
            return broken = true, i;
        }
    }
    broken = true;
    return text.size();
}

// The end of the number at begin: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, of any
// size; where it breaks the grammar, that offset with broken set.
std::size_t NumberEnd(std::string_view text, std::size_t i, bool& broken)
{
    const auto digits = [&](bool needed) {
        const std::size_t from = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (needed && i == from)
            broken = true;
    };
    if (text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else
        digits(true);
    if (!broken && i < text.size() && text[i] == '.')
        ++i, digits(true);
    if (!broken && i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        digits(true);
    }
    return i;
}

// Reads text by JSON's grammar (RFC 8259) alone, as any conforming parser accepts it: numbers of
// any size and \u escapes of any code unit (a lone surrogate among them) are JSON, whatever a
// parser can represent. visit(kind, begin, end) for each token: one of "{}[]:," or 's' (a
// string, its quotes included), 'n' (a number), 'l' (true, false, null). The offset where the
// text stops being JSON, or none.
template <typename Visit>
std::optional<std::size_t> ReadJson(std::string_view text, Visit visit)
{
    enum class Want
    {
        Value,
        ValueOrClose, // after "["
        Key,          // after "," in an object
        KeyOrClose,   // after "{"
        Colon,
        CommaOrClose,
    };
    std::vector<char> open; // "{" or "[" for each container not closed yet
    Want want = Want::Value;
    bool done = false;
    std::size_t i = 0;
    while (true)
    {
        while (i < text.size() && IsJsonSpace(text[i]))
            ++i;
        if (i == text.size())
            return done ? std::nullopt : std::optional<std::size_t>(i);
        if (done)
            return i; // more after the value
        const char c = text[i];
        const std::size_t begin = i;
        bool broken = false;
        bool value = false; // a whole value read: what follows is a comma, a close or the end
        const bool closes = (c == ']' || c == '}') && !open.empty() && open.back() == (c == ']' ? '[' : '{');
        if (closes && (want == Want::CommaOrClose || (want == Want::ValueOrClose && c == ']') ||
                       (want == Want::KeyOrClose && c == '}')))
        {
            open.pop_back();
            visit(c, begin, ++i);
            value = true;
        }
        else if (want == Want::Colon || want == Want::CommaOrClose)
        {
            if (c != (want == Want::Colon ? ':' : ','))
                return i;
            visit(c, begin, ++i);
            want = want == Want::Colon ? Want::Value : open.back() == '{' ? Want::Key : Want::Value;
        }
        else if (want == Want::Key || want == Want::KeyOrClose)
        {
            if (c != '"')
                return i;
            i = StringEnd(text, i, broken);
            if (broken)
                return i;
            visit('s', begin, i);
            want = Want::Colon;
        }
        else if (c == '{' || c == '[')
        {
            open.push_back(c);
            visit(c, begin, ++i);
            want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
        }
        else if (c == '"' || c == '-' || IsDigit(c))
        {
            i = c == '"' ? StringEnd(text, i, broken) : NumberEnd(text, i, broken);
            if (broken)
                return i;
            visit(c == '"' ? 's' : 'n', begin, i);
            value = true;
        }
        else
        {
            const std::string_view rest = text.substr(i);
            const std::size_t length = rest.substr(0, 4) == "true" || rest.substr(0, 4) == "null" ? 4
                                       : rest.substr(0, 5) == "false"                             ? 5
                                                                                                  : 0;
            if (length == 0)
                return i;
            i += length;
            visit('l', begin, i);
            value = true;
        }
        if (value)
        {
            done = open.empty();
            want = Want::CommaOrClose;
        }
    }
}

// The value of the string token [begin, end) (quotes included) as code units: escapes decoded,
// a pair of surrogates joined, a lone one kept as its own three bytes (so two strings compare
// equal exactly when a parser reads them as the same value).
std::string StringValue(std::string_view token)
{
    std::string value;
    const std::string_view body = token.substr(1, token.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i)
    {
        if (body[i] != '\\')
        {
            value.push_back(body[i]);
            continue;
        }
        const char e = body[++i];
        if (e != 'u')
        {
            const char* from = "\"\\/bfnrt";
            const char* to = "\"\\/\b\f\n\r\t";
            value.push_back(to[std::strchr(from, e) - from]);
            continue;
        }
        char32_t unit = static_cast<char32_t>(std::stoul(std::string(body.substr(i + 1, 4)), nullptr, 16));
        i += 4;
        if (unit >= 0xD800 && unit < 0xDC00 && body.substr(i + 1, 2) == "\\u")
        {
            const auto low = static_cast<char32_t>(std::stoul(std::string(body.substr(i + 3, 4)), nullptr, 16));
            if (low >= 0xDC00 && low < 0xE000)
            {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
        }
        AppendUtf8(value, unit);
    }
    return value;
}

// What a JSON reader gets from text: a hash of each token (a string by its value, the rest by
// its bytes) and where it begins.
std::vector<std::pair<std::uint64_t, std::size_t>> Tokens(std::string_view text, bool& json)
{
    std::vector<std::pair<std::uint64_t, std::size_t>> tokens;
    json = !ReadJson(text, [&](char kind, std::size_t begin, std::size_t end) {
                const std::string_view token = text.substr(begin, end - begin);
                const std::string value = kind == 's' ? StringValue(token) : std::string(token);
                std::uint64_t hash = 14695981039346656037ULL ^ static_cast<unsigned char>(kind);
                for (const char c : value)
                    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
                tokens.emplace_back(hash, begin);
            }).has_value();
    return tokens;
}

// Calls visit(begin, end) for the contents of every string, between its quotes.
template <typename Visit>
void ForEachString(std::string_view json, Visit visit)
{
    for (std::size_t i = json.find('"'); i != std::string_view::npos; i = json.find('"', i))
    {
        std::size_t end = i + 1;
        while (end < json.size() && json[end] != '"')
            end += json[end] == '\\' ? 2 : 1;
        visit(i + 1, std::min(end, json.size()));
        i = end + 1;
    }
}

class LoadedJson final : public LoadedFile
{
public:
    using LoadedFile::LoadedFile;

    std::vector<Finding> Check(const Reading& reading) override
    {
        const Page& page = Source();
        Ladder ladder(reading, true);
        ladder.ReadLowLevels(std::string_view(page.Bytes).substr(page.Start), static_cast<std::uint32_t>(page.Start),
                             DecodeJsonStrings);
        return ladder.Settle(page);
    }
    bool MayFind(Level maxLevel) const override
    {
        // Level 1 reads the strings' escapes, as a script's.
        return MayHoldAddress(std::string_view(Source().Bytes).substr(Source().Start), maxLevel, Decoding::Script);
    }
    bool MayChange(const ClickProtection*) const override
    {
        return MayHoldAddress(std::string_view(Source().Bytes).substr(Source().Start), Level::RawSource,
                              Decoding::Script);
    }

    Protection Protect(const ClickProtection*) override
    {
        const Page& page = Source();
        const std::string_view text = std::string_view(page.Bytes).substr(page.Start);
        const std::vector<AddressMatch> matches = FindRealAddresses(text, true);
        std::vector<Edit> edits;
        edits.reserve(matches.size());
        // In JSON only strings hold an "@", and no address reaches past a quote or a backslash.
        for (const AddressMatch& match : matches)
        {
            const std::size_t at = text.find('@', match.Begin);
            edits.push_back({static_cast<std::uint32_t>(page.Start + at),
                             static_cast<std::uint32_t>(page.Start + at + 1), "\\u0040"});
        }
        return {std::move(edits), {}};
    }

    Status Verify(std::string_view protectedBytes) const override
    {
        const Page& page = Source();
        bool json = false;
        bool still = false;
        const auto original = Tokens(std::string_view(page.Bytes).substr(page.Start), json);
        const auto now = Tokens(protectedBytes.substr(page.Start), still);
        const auto differ = std::mismatch(original.begin(), original.end(), now.begin(), now.end(),
                                          [](const auto& a, const auto& b) { return a.first == b.first; });
        if (json && still && differ.first == original.end() && differ.second == now.end())
            return {};
        const std::size_t at = differ.first == original.end() ? page.Bytes.size() - page.Start : differ.first->second;
        return Status::AtOffset(page.Start + at, std::string("protected, the file would ") +
                                                     (still ? "give JSON readers another value here" : "not be JSON") +
                                                     ", a fault of this program's; file left alone");
    }
};

class Json final : public FileKind
{
public:
    const char* Name() const override { return "json"; }

    Status Load(std::string bytes, Page& page, std::unique_ptr<LoadedFile>& file) const override
    {
        if (Status loaded = LoadTextFile(std::move(bytes), page, true); !loaded.Ok())
            return loaded;
        const std::string_view text = std::string_view(page.Bytes).substr(page.Start);
        // The grammar decides; the library's parser says what is wrong where it is not JSON.
        if (const std::optional<std::size_t> broken = ReadJson(text, [](char, std::size_t, std::size_t) {}))
        {
            SyntaxOnly syntax;
            nlohmann::json::sax_parse(text.begin(), text.end(), &syntax);
            return Status::AtOffset(page.Start + syntax.ErrorAt.value_or(*broken),
                                    "not JSON: " + (syntax.ErrorAt ? syntax.Error : "syntax error") +
                                        "; file left alone");
        }
        file = std::make_unique<LoadedJson>(page);
        return {};
    }
};

} // namespace

const FileKind& JsonKind()
{
    static const Json kind;
    return kind;
}

MappedText DecodeJsonStrings(std::string_view json, std::uint32_t base)
{
    MappedText out;
    ForEachString(json, [&](std::size_t begin, std::size_t end) {
        out.Append(DecodeScriptEscapes(json.substr(begin, end - begin), static_cast<std::uint32_t>(base + begin)));
        out.Append('\n', static_cast<std::uint32_t>(base + end));
    });
    return out;
}

} // namespace tarnwerk::cli
