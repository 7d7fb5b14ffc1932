#include "cli/kinds/TextFiles.h"

#include "cli/levels/Ladder.h"
#include "cli/levels/Prefilter.h"
#include "cli/levels/Script.h"

namespace tarnwerk::cli
{
namespace
{

// Reads hex digits from text[i] on, at most maxDigits of them: their value and how many there were.
std::size_t ReadHex(std::string_view text, std::size_t i, std::size_t maxDigits, char32_t& value)
{
    value = 0;
    std::size_t count = 0;
    while (count < maxDigits && i + count < text.size() && HexValue(text[i + count]) >= 0)
    {
        value = value * 16 + static_cast<char32_t>(HexValue(text[i + count]));
        ++count;
        if (value > 0x10FFFF)
            value = 0x110000;
    }
    return count;
}

// A code point a reference may stand for: surrogates read as U+FFFD.
char32_t NoSurrogate(char32_t value)
{
    return value >= 0xD800 && value <= 0xDFFF ? 0xFFFD : value;
}

// text copied, each backslash before another byte handed to decode, which appends what the escape
// stands for (every byte of it at the backslash) and gives the number of bytes it took.
template <typename Decode>
MappedText DecodeBackslashes(std::string_view text, std::uint32_t base, Decode decode)
{
    MappedText out;
    out.Text.reserve(text.size());
    out.Offsets.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        const auto at = static_cast<std::uint32_t>(base + i);
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out.Append(text[i], at);
            ++i;
            continue;
        }
        i += decode(text, i, at, out);
    }
    return out;
}

// How a text file kind reads its escapes at level 1; null where it has none.
using EscapeDecoder = MappedText (*)(std::string_view, std::uint32_t);

// What a text file kind reads: its escapes at level 1 (null where it has none), whether level 4
// folds it as a script, whether it is text a person reads (level 3 reads its written-out
// addresses), and why protect leaves every address in it alone.
struct TextReading
{
    const char* LeftAlone;
    LevelOneDecoder DecodeEscapes;
    bool FoldsScript;
    bool ReadByPeople;
    Decoding Decodes; // what DecodeEscapes decodes, for the prefilter
};

class LoadedText final : public LoadedFile
{
public:
    LoadedText(const Page& page, const TextReading& reading) : LoadedFile(page), reading_(reading) {}

    std::vector<Finding> Check(const Reading& reading) override
    {
        const Page& page = Source();
        const std::string_view text = std::string_view(page.Bytes).substr(page.Start);
        const auto base = static_cast<std::uint32_t>(page.Start);
        Ladder ladder(reading, page.PageCharset == Charset::Utf8);
        ladder.ReadLowLevels(text, base, reading_.DecodeEscapes);
        // A harvester that unescapes nothing still reads the mailto: escapes as they stand.
        if (reading_.DecodeEscapes != nullptr && ladder.Reads(Level::MailtoEscapes))
            ladder.Read(Level::MailtoEscapes, DecodeMailtoEscapes(Identity(text, base)));
        if (ladder.Reads(Level::TextContent) && reading_.ReadByPeople)
            ladder.ReadWrittenOut(Level::TextContent, Identity(text, base));
        if (ladder.Reads(Level::ScriptConstants) && reading_.FoldsScript)
        {
            for (const MappedText& constant : FoldScriptConstants(text, base))
            {
                ladder.Read(Level::ScriptConstants, constant);
                // What document.write hands to the HTML parser has its references decoded.
                ladder.Read(Level::ScriptConstants, DecodeReferences(constant));
            }
        }
        return ladder.Settle(page, [&](Finding& finding) { finding.LeftAlone = reading_.LeftAlone; });
    }
    bool MayFind(Level maxLevel) const override
    {
        return MayHoldAddress(std::string_view(Source().Bytes).substr(Source().Start), maxLevel, reading_.Decodes);
    }

    Protection Protect(const ClickProtection*) override { return {}; }
    bool MayChange(const ClickProtection*) const override { return false; }

private:
    const TextReading& reading_;
};

class TextFileKind final : public FileKind
{
public:
    TextFileKind(const char* name, TextReading reading) : name_(name), reading_(reading) {}

    const char* Name() const override { return name_; }

    Status Load(std::string bytes, Page& page, std::unique_ptr<LoadedFile>& file) const override
    {
        Status loaded = LoadTextFile(std::move(bytes), page, false);
        if (loaded.Ok())
            file = std::make_unique<LoadedText>(page, reading_);
        return loaded;
    }

private:
    const char* name_;
    TextReading reading_;
};

} // namespace

const FileKind& PlainTextKind()
{
    static const TextFileKind kind(
        "text", {"plain text, where references would show as such: leave the address out of the file or the file out "
                 "of the site (Sphinx: html_copy_source = False)",
                 nullptr, false, true, Decoding::Plain});
    return kind;
}

const FileKind& ScriptFileKind()
{
    static const TextFileKind kind("javascript",
                                   {"script file: write the address as a click link (encode --format click) or "
                                    "leave it out of the script",
                                    DecodeScriptEscapes, true, false, Decoding::Script});
    return kind;
}

const FileKind& StyleSheetKind()
{
    static const TextFileKind kind(
        "css", {"style sheet: leave the address out of it", DecodeStyleEscapes, false, false, Decoding::Style});
    return kind;
}

MappedText DecodeStyleEscapes(std::string_view text, std::uint32_t base)
{
    return DecodeBackslashes(text, base, [](std::string_view text, std::size_t i, std::uint32_t at, MappedText& out) {
        // A backslash before a line break continues a string; it stands for nothing else.
        if (text[i + 1] == '\n')
        {
            out.Append(text[i], at);
            return std::size_t{1};
        }
        char32_t value = 0;
        const std::size_t digits = ReadHex(text, i + 1, 6, value);
        if (digits == 0)
        {
            out.Append(text[i + 1], at);
            return std::size_t{2};
        }
        out.AppendCodePoint(value == 0 || value > 0x10FFFF ? 0xFFFD : NoSurrogate(value), at);
        const std::size_t end = i + 1 + digits;
        const bool blank = end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n');
        return 1 + digits + (blank ? 1 : 0);
    });
}

Status LoadTextFile(std::string bytes, Page& page, bool requireUtf8)
{
    if (Status loaded = LoadBytes(std::move(bytes), page); !loaded.Ok())
        return loaded;
    const std::string_view all = page.Bytes;
    if (IsValidUtf8(all.substr(page.Start)))
        return {};
    for (std::size_t i = page.Start; i < all.size();)
    {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8At(all, i, codePoint);
        if (length == 0)
        {
            if (requireUtf8)
                return Status::AtOffset(i, "not UTF-8; file left alone");
            page.PageCharset = Charset::Windows1252;
            break;
        }
        i += length;
    }
    return {};
}

} // namespace tarnwerk::cli
