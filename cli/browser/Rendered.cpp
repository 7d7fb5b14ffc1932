#include "cli/browser/Rendered.h"

#include "cli/core/Page.h"
#include "cli/core/Text.h"
#include "cli/html/PageLoad.h"
#include "cli/levels/Ladder.h"
#include "cli/levels/TopLevelDomains.h"

#include <unordered_set>

namespace tarnwerk::cli
{
namespace
{

class Seen
{
public:
    void Add(std::string address)
    {
        if (known_.insert(address).second)
            ordered_.push_back(std::move(address));
    }
    bool Has(const std::string& address) const { return known_.count(address) != 0; }
    std::vector<std::string> Take() { return std::move(ordered_); }

private:
    std::unordered_set<std::string> known_;
    std::vector<std::string> ordered_;
};

// A text the browser shows read by levels 0-2: raw, references decoded, mailto: escapes decoded.
void ReadShownText(const std::string& text, AddressPattern pattern, Seen& seen)
{
    Ladder ladder(Reading(Level::MailtoEscapes, pattern), true);
    ladder.ReadLowLevels(text, 0, DecodeReferencesOf);
    for (const Finding& finding : ladder.Found())
        seen.Add(finding.Address);
}

} // namespace

std::vector<std::string> AddressesShown(const RenderedPage& page, AddressPattern pattern)
{
    Seen seen;
    // The browser hands its document over as Unicode; a byte order mark makes the reader take it as
    // UTF-8 whatever charset the page's own meta element still declares.
    Page dom;
    if (LoadPage("\xEF\xBB\xBF" + page.Dom, dom).Ok())
    {
        for (Finding& finding : CheckPage(dom, Reading(Level::TextContent, pattern)))
            seen.Add(std::move(finding.Address));
    }
    ReadShownText(page.Text, pattern, seen);
    for (const std::vector<std::string>* texts : {&page.Attributes, &page.Links, &page.Shadowed})
        for (const std::string& text : *texts)
            ReadShownText(text, pattern, seen);
    return seen.Take();
}

const char* const kRewrittenByScript =
    "a plain mailto: link once the page ran, where the file has click links: the page's own script "
    "wrote the link anew (hydration?), which undoes the click link";

void AddShownAddresses(const RenderedPage& page, std::vector<Finding>& findings, AddressPattern pattern,
                       bool clickLinks)
{
    const std::size_t before = findings.size();
    JoinShownAddresses(AddressesShown(page, pattern), findings);
    if (!clickLinks)
        return;
    // The addresses of the plain mailto: links the page shows, readable in the href as it is.
    std::unordered_set<std::string> plainLinks;
    for (const std::string& url : page.Links)
        if (AsciiLower(url.substr(0, 7)) == "mailto:")
            for (const AddressMatch& match : FindRealAddresses(url, true, pattern))
                plainLinks.insert(url.substr(match.Begin, match.End - match.Begin));
    for (std::size_t k = before; k < findings.size(); ++k)
        if (plainLinks.count(findings[k].Address) != 0)
            findings[k].Note = kRewrittenByScript;
}

const char* const kRevealedByClickLink =
    "revealed by pressing a click link: the click link holds up to level 5, not against a harvester that "
    "presses it";

void AddPressedAddresses(const ClickedPage& clicked, std::vector<Finding>& findings, AddressPattern pattern)
{
    Seen fromClickLinks;
    for (const std::string& href : clicked.ClickLinks)
        ReadShownText(href, pattern, fromClickLinks);
    Seen seen;
    for (std::string& address : AddressesShown(clicked.After, pattern))
        seen.Add(std::move(address));
    for (const std::string& url : clicked.Attempted)
        ReadShownText(url, pattern, seen);
    std::unordered_set<std::string> known;
    for (const Finding& finding : findings)
        known.insert(finding.Address);
    for (std::string& address : seen.Take())
    {
        if (!known.insert(address).second)
            continue;
        Finding finding;
        finding.Note = fromClickLinks.Has(address) ? kRevealedByClickLink : nullptr;
        finding.Address = std::move(address);
        finding.Level = Level::Pressed;
        finding.Located = false;
        findings.push_back(std::move(finding));
    }
}

void CheckFile(const std::string& path, const std::string& root, const FileKind& kind, LoadedFile& file,
               const Reading& reading, Browser* browser, std::vector<Finding>& findings, PageRun& run)
{
    findings = file.MayFind(reading.Highest) ? file.Check(reading) : std::vector<Finding>{};
    if (browser == nullptr || reading.Highest < Level::PageRun || !kind.RunsAsPage())
        return;
    const RenderOutcome rendered = browser->Render(path, root);
    run.Refused = rendered.Refused;
    if (rendered.Error)
    {
        run.Error = Status::Failure(rendered.Error->Message).InFile(path);
        return;
    }
    const bool clickLinks = file.Source().Bytes.find("data-tarnwerk") != std::string::npos;
    AddShownAddresses(rendered.Page, findings, reading.Pattern, clickLinks);
    if (rendered.Clicks)
        AddPressedAddresses(*rendered.Clicks, findings, reading.Pattern);
}

} // namespace tarnwerk::cli
