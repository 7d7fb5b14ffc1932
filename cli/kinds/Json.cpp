#include "cli/kinds/Json.h"

#include "cli/kinds/TextFiles.h"
#include "cli/levels/Addresses.h"
#include "cli/levels/Ladder.h"
#include "cli/levels/Script.h"

#include <nlohmann/json.hpp>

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

    std::vector<Finding> Check(Level maxLevel) override
    {
        const Page& page = Source();
        Ladder ladder(maxLevel, true);
        ladder.ReadLowLevels(std::string_view(page.Bytes).substr(page.Start), static_cast<std::uint32_t>(page.Start),
                             DecodeJsonStrings);
        return ladder.Settle(page);
    }

    Protection Protect(const ClickProtection*) override
    {
        const Page& page = Source();
        const std::string_view text = std::string_view(page.Bytes).substr(page.Start);
        const std::vector<AddressMatch> matches = FindAddresses(text, true);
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
        SyntaxOnly syntax;
        nlohmann::json::sax_parse(text.begin(), text.end(), &syntax);
        if (syntax.ErrorAt)
            return Status::AtOffset(page.Start + *syntax.ErrorAt, "not JSON: " + syntax.Error + "; file left alone");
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
