#include "cli/kinds/HtmlPage.h"

#include "cli/html/LocalPlaces.h"
#include "cli/html/PageLoad.h"
#include "cli/kinds/Json.h"
#include "cli/levels/Ladder.h"
#include "cli/levels/Prefilter.h"
#include "cli/levels/Script.h"
#include "cli/levels/WrittenOut.h"
#include "cli/protect/ClickPage.h"
#include "cli/protect/Protect.h"

#include <algorithm>
#include <optional>

namespace tarnwerk::cli
{
namespace
{

// What protect writes before a charset declaration depends on the page's other rewrites there:
// where the findings in text or a mailto: href stand before one, protect is asked.
void MarkLeftBeforeDeclaration(const Page& page, PageParse& parse, std::vector<Finding>& findings)
{
    const auto rewritten = [&](const Finding& f) {
        return f.Offset < page.DeclarationEnd.value_or(0) && (f.Where == Place::Text || f.Where == Place::MailtoHref);
    };
    if (std::none_of(findings.begin(), findings.end(), rewritten))
        return;
    const Protection protection = PlanProtection(page, parse);
    for (Finding& finding : findings)
    {
        const bool left =
            rewritten(finding) &&
            std::any_of(protection.LeftAlone.begin(), protection.LeftAlone.end(),
                        [&](const LeftAddress& l) { return finding.Offset >= l.Begin && finding.Offset < l.End; });
        if (left)
        {
            finding.Where = Place::BeforeDeclaration;
            finding.LeftAlone = LeftAloneReason(finding.Where);
        }
    }
}

class LoadedPage final : public LoadedFile
{
public:
    LoadedPage(const Page& page, std::unique_ptr<const ParsedHtml> parsed)
        : LoadedFile(page), parse_(page.Text(), std::move(parsed))
    {
    }
    std::vector<Finding> Check(const Reading& reading) override { return CheckPage(Source(), parse_, reading); }
    Protection Protect(const ClickProtection* click) override
    {
        return click != nullptr ? PlanClickProtection(Source(), parse_, *click) : PlanProtection(Source(), parse_);
    }
    bool MayFind(Level maxLevel) const override { return MayHoldAddress(Source().Text(), maxLevel, Decoding::Page); }
    // Click links are planned in full: only the references are read without a parse.
    bool MayChange(const ClickProtection* click) const override
    {
        return click != nullptr || MayNeedProtection(Source());
    }
    void Release() override { parse_.Release(); }

private:
    PageParse parse_;
};

class Html final : public FileKind
{
public:
    const char* Name() const override { return "html"; }
    bool RunsAsPage() const override { return true; }
    Status Load(std::string bytes, Page& page, std::unique_ptr<LoadedFile>& file) const override
    {
        std::unique_ptr<const ParsedHtml> parsed;
        Status loaded = LoadPage(std::move(bytes), page, parsed);
        if (loaded.Ok())
            file = std::make_unique<LoadedPage>(page, std::move(parsed));
        return loaded;
    }
};

} // namespace

const FileKind& HtmlKind()
{
    static const Html kind;
    return kind;
}

std::vector<Finding> CheckPage(const Page& page, PageParse& parse, const Reading& reading, PageStructure* structureOut,
                               PlaceReading places)
{
    const std::string_view text = page.Text();
    Ladder ladder(reading, page.PageCharset == Charset::Utf8);
    // Offsets of page.Text() until the findings are settled.
    ladder.ReadLowLevels(text, 0, DecodeReferencesOf);

    // The parse is needed for the higher levels, and for telling where a finding stands; at level
    // 0 the tokenizer's states read from the page's start tell that where they are sure of it.
    PageStructure structure;
    const bool whole = ladder.Reads(Level::References) || structureOut != nullptr;
    if (whole || !ladder.Found().empty())
    {
        std::optional<PageStructure> local;
        if (!whole && places == PlaceReading::LocalWhereExact)
        {
            std::vector<std::uint32_t> offsets;
            offsets.reserve(ladder.Found().size());
            for (const Finding& found : ladder.Found())
                offsets.push_back(found.Offset);
            local = ReadPlacesLocally(text, offsets);
        }
        structure = local ? std::move(*local) : ReadStructure(parse.Html(), ladder.Reads(Level::TextContent));
    }
    // A JSON data block's strings with their escapes decoded, as the JSON kind reads them at level 1.
    if (ladder.Reads(Level::References))
    {
        for (const Span& block : structure.DataBlocks)
            ladder.Read(Level::References,
                        DecodeJsonStrings(text.substr(block.Begin, block.End - block.Begin), block.Begin));
    }
    ladder.Read(Level::TextContent, structure.VisibleText);
    ladder.ReadWrittenOut(Level::TextContent, structure.VisibleText);
    if (ladder.Reads(Level::ScriptConstants))
    {
        const auto fold = [&](const MappedText& script) {
            for (const MappedText& constant : FoldScriptConstants(script.Text, 0))
            {
                // Back to the page's offsets from those of the script's text.
                MappedText placed = constant;
                for (std::uint32_t& offset : placed.Offsets)
                    offset = offset < script.Offsets.size() ? script.Offsets[offset] : script.Offsets.back();
                ladder.Read(Level::ScriptConstants, placed);
                // document.write hands its text to the HTML parser, which decodes references.
                ladder.Read(Level::ScriptConstants, DecodeReferences(placed));
            }
        };
        for (const Span& script : structure.Scripts)
            fold(Identity(text.substr(script.Begin, script.End - script.Begin), script.Begin));
        // An inline handler or a javascript: URL runs its attribute's value, references decoded.
        for (const AttributeText& handler : structure.Handlers)
            fold(DecodeAttributeReferences(
                Identity(text.substr(handler.Begin, handler.End - handler.Begin), handler.Begin)));
    }
    std::vector<Finding> findings = ladder.Settle(page, [&](Finding& finding) {
        finding.Where = PlaceOf(structure, finding.Offset);
        // A data block that is not JSON is one protect cannot write \u0040 in.
        if (const Span* block = Holding(structure.DataBlocks, finding.Offset);
            finding.Where == Place::DataBlock && block != nullptr &&
            !IsJsonText(text.substr(block->Begin, block->End - block->Begin)))
            finding.Where = Place::Script;
        finding.LeftAlone = LeftAloneReason(finding.Where);
        if (!finding.WrittenOut.empty() && finding.LeftAlone == nullptr)
            finding.LeftAlone = kWrittenOutAdvice;
        finding.Ignored = finding.Where == Place::Ignored;
        finding.Offset = page.SourceOffset(finding.Offset);
    });
    MarkLeftBeforeDeclaration(page, parse, findings);
    if (structureOut != nullptr)
        *structureOut = std::move(structure);
    return findings;
}

std::vector<Finding> CheckPage(const Page& page, const Reading& reading)
{
    PageParse parse(page.Text());
    return CheckPage(page, parse, reading);
}

} // namespace tarnwerk::cli
