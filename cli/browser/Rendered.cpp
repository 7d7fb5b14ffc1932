#include "cli/browser/Rendered.h"

#include "cli/core/Page.h"
#include "cli/core/Text.h"
#include "cli/html/PageLoad.h"
#include "cli/levels/Ladder.h"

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
    std::vector<std::string> Take() { return std::move(ordered_); }

private:
    std::unordered_set<std::string> known_;
    std::vector<std::string> ordered_;
};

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
    const auto readText = [&](const std::string& text) {
        Ladder ladder(Reading(Level::MailtoEscapes, pattern), true);
        ladder.ReadLowLevels(text, 0, DecodeReferencesOf);
        for (const Finding& finding : ladder.Found())
            seen.Add(finding.Address);
    };
    readText(page.Text);
    for (const std::string& value : page.Attributes)
        readText(value);
    for (const std::string& url : page.Links)
        readText(url);
    return seen.Take();
}

void AddShownAddresses(const RenderedPage& page, std::vector<Finding>& findings, AddressPattern pattern)
{
    JoinShownAddresses(AddressesShown(page, pattern), findings);
}

Status CheckFile(const std::string& path, const FileKind& kind, LoadedFile& file, const Reading& reading,
                 Browser* browser, std::vector<Finding>& findings)
{
    findings = file.MayFind(reading.Highest) ? file.Check(reading) : std::vector<Finding>{};
    if (browser == nullptr || reading.Highest < Level::PageRun || !kind.RunsAsPage())
        return {};
    const RenderOutcome rendered = browser->Render(path);
    if (rendered.Error)
        return Status::Failure(rendered.Error->Message).InFile(path);
    AddShownAddresses(rendered.Page, findings, reading.Pattern);
    return {};
}

} // namespace tarnwerk::cli
