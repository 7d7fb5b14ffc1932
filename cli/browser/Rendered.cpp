#include "cli/browser/Rendered.h"

#include "cli/core/Page.h"
#include "cli/core/Text.h"
#include "cli/html/PageLoad.h"
#include "cli/levels/Addresses.h"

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
    void AddAll(const MappedText& text)
    {
        for (const AddressMatch& match : FindAddresses(text.Text, true))
            Add(text.Text.substr(match.Begin, match.End - match.Begin));
    }
    std::vector<std::string> Take() { return std::move(ordered_); }

private:
    std::unordered_set<std::string> known_;
    std::vector<std::string> ordered_;
};

} // namespace

std::vector<std::string> AddressesShown(const RenderedPage& page)
{
    Seen seen;
    // The browser hands its document over as Unicode; a byte order mark makes the reader take it as
    // UTF-8 whatever charset the page's own meta element still declares.
    Page dom;
    if (LoadPage("\xEF\xBB\xBF" + page.Dom, dom).Ok())
    {
        for (Finding& finding : CheckPage(dom, Level::TextContent))
            seen.Add(std::move(finding.Address));
    }
    const auto readText = [&](const std::string& text) {
        const MappedText raw = Identity(text, 0);
        const MappedText decoded = DecodeReferences(raw);
        seen.AddAll(raw);
        seen.AddAll(decoded);
        seen.AddAll(DecodeMailtoEscapes(decoded));
    };
    readText(page.Text);
    for (const std::string& value : page.Attributes)
        readText(value);
    for (const std::string& url : page.Links)
        readText(url);
    return seen.Take();
}

void AddShownAddresses(const RenderedPage& page, std::vector<Finding>& findings)
{
    std::unordered_set<std::string> known;
    for (const Finding& finding : findings)
        known.insert(finding.Address);
    for (std::string& address : AddressesShown(page))
    {
        if (known.count(address) != 0)
            continue;
        Finding finding;
        finding.Address = std::move(address);
        finding.Level = Level::PageRun;
        finding.Located = false;
        findings.push_back(std::move(finding));
    }
}

} // namespace tarnwerk::cli
