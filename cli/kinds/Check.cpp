#include "cli/kinds/Check.h"

#include "cli/levels/Addresses.h"
#include "cli/levels/Script.h"
#include "cli/protect/Protect.h"

#include <algorithm>
#include <unordered_map>

namespace tarnwerk::cli
{
namespace
{

struct Candidate
{
    std::uint32_t TextOffset; // in page.Text()
    std::string Address;
    cli::Level Level;
};

void Collect(const MappedText& text, bool unicode, Level level, std::vector<Candidate>& out)
{
    for (const AddressMatch& match : FindAddresses(text.Text, unicode))
        out.push_back({text.Offsets[match.Begin], text.Text.substr(match.Begin, match.End - match.Begin), level});
}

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

} // namespace

std::vector<Finding> CheckPage(const Page& page, PageParse& parse, Level maxLevel)
{
    const std::string_view text = page.Text();
    const bool unicode = page.PageCharset == Charset::Utf8;
    std::vector<Candidate> candidates;
    for (const AddressMatch& match : FindAddresses(text, unicode))
        candidates.push_back({static_cast<std::uint32_t>(match.Begin),
                              std::string(text.substr(match.Begin, match.End - match.Begin)), Level::RawSource});
    if (maxLevel >= Level::References)
    {
        const MappedText decoded = DecodeReferences(Identity(text, 0));
        Collect(decoded, unicode, Level::References, candidates);
        if (maxLevel >= Level::MailtoEscapes)
            Collect(DecodeMailtoEscapes(decoded), unicode, Level::MailtoEscapes, candidates);
    }

    // The parse is needed for the higher levels, and for telling where a finding stands.
    PageStructure structure;
    if (maxLevel >= Level::TextContent || !candidates.empty())
        structure = ReadStructure(parse.Html(), maxLevel >= Level::TextContent);
    if (maxLevel >= Level::TextContent)
        Collect(structure.VisibleText, unicode, Level::TextContent, candidates);
    if (maxLevel >= Level::ScriptConstants)
    {
        for (const Span& script : structure.Scripts)
        {
            for (const MappedText& constant :
                 FoldScriptConstants(text.substr(script.Begin, script.End - script.Begin), script.Begin))
            {
                Collect(constant, unicode, Level::ScriptConstants, candidates);
                // document.write hands its text to the HTML parser, which decodes references.
                Collect(DecodeReferences(constant), unicode, Level::ScriptConstants, candidates);
            }
        }
    }

    // Lowest level first for each offset; candidates already come level by level.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.TextOffset < b.TextOffset; });
    std::vector<Finding> findings;
    Locator locator(page);
    for (Candidate& candidate : candidates)
    {
        const std::uint32_t offset = page.SourceOffset(candidate.TextOffset);
        if (!findings.empty() && findings.back().Offset == offset)
            continue;
        Finding finding;
        finding.Offset = offset;
        finding.Position = locator.At(finding.Offset);
        finding.Address = std::move(candidate.Address);
        finding.Level = candidate.Level;
        finding.Where = PlaceOf(structure, candidate.TextOffset);
        finding.LeftAlone = LeftAloneReason(finding.Where);
        findings.push_back(std::move(finding));
    }
    MarkLeftBeforeDeclaration(page, parse, findings);
    return findings;
}

std::vector<Finding> CheckPage(const Page& page, Level maxLevel)
{
    PageParse parse(page.Text());
    return CheckPage(page, parse, maxLevel);
}

} // namespace tarnwerk::cli
