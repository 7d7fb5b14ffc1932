#include "cli/edge/Steps.h"

#include "cli/browser/Rendered.h"
#include "cli/edge/Diff.h"
#include "cli/pipeline/Files.h"

#include <algorithm>
#include <filesystem>

namespace tarnwerk::cli
{

Status CheckStep::Run(const Input& input, const FileIdentity&, const FileKind& kind, LoadedFile& file,
                      CheckResult& result) const
{
    // The site's folder: the argument the page was found under, or the folder of a page given.
    const std::string& path = input.Path;
    const std::string& relative = input.Relative;
    const bool under = !relative.empty() && path.size() > relative.size() &&
                       path.compare(path.size() - relative.size(), relative.size(), relative) == 0;
    const std::string root =
        under ? path.substr(0, path.size() - relative.size()) : std::filesystem::path(path).parent_path().string();
    PageRun run;
    CheckFile(input.Path, root, kind, file, Reading(settings_.Level, settings_.Pattern), browser_, result.Findings,
              run);
    result.Refused = run.Refused;
    result.BrowserError = std::move(run.Error);
    std::vector<Finding>& findings = result.Findings;
    const auto ignored = std::remove_if(findings.begin(), findings.end(),
                                        [&](const Finding& finding) { return Ignores(input, finding); });
    result.Ignored = static_cast<std::size_t>(findings.end() - ignored);
    findings.erase(ignored, findings.end());
    if (spans_ != SpanNeed::None)
        result.Spans = SpansOf(file.Source(), result.Findings, spans_ == SpanNeed::EndsAndContext);
    return {};
}

bool CheckStep::Ignores(const Input& input, const Finding& finding) const
{
    const auto matches = [&](const std::vector<std::string>& globs) {
        return std::any_of(globs.begin(), globs.end(),
                           [&](const std::string& glob) { return AddressMatchesGlob(glob, finding.Address); });
    };
    if (matches(settings_.IgnoreAddresses))
        return true;
    if (settings_.NoIgnore)
        return false;
    return finding.Ignored || input.Ignored || (input.Rules != nullptr && matches(input.Rules->AddressGlobs()));
}

namespace
{

// What protect leaves readable in a file, as check at level 0 names it (the places protect leaves
// alone, with check's advice), beside the rewrites it left out; in the order of the file.
std::vector<LeftAddress> LeftAloneWithReasons(LoadedFile& file, std::vector<LeftAddress> leftOut)
{
    std::vector<LeftAddress> left = std::move(leftOut);
    const std::size_t planned = left.size();
    // A file whose bytes hold no "@" has nothing readable to name (and needs no check for it).
    for (const Finding& finding :
         file.MayFind(Level::RawSource) ? file.Check(Level::RawSource) : std::vector<Finding>{})
    {
        if (finding.LeftAlone == nullptr)
            continue;
        const bool said =
            std::any_of(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(planned),
                        [&](const LeftAddress& l) { return finding.Offset >= l.Begin && finding.Offset < l.End; });
        if (!said)
            left.push_back({finding.Offset, finding.Offset + static_cast<std::uint32_t>(finding.Address.size()),
                            finding.Address, finding.Where, finding.LeftAlone});
    }
    std::stable_sort(left.begin(), left.end(),
                     [](const LeftAddress& a, const LeftAddress& b) { return a.Begin < b.Begin; });
    return left;
}

} // namespace

Status ProtectStep::Run(const Input& input, const FileIdentity& read, const FileKind&, LoadedFile& file,
                        ProtectResult& result) const
{
    const Page& page = file.Source();
    const ClickProtection* click = settings_.Click ? &*settings_.Click : nullptr;
    Protection protection = file.MayChange(click) ? file.Protect(click) : Protection{};
    std::vector<Edit>& edits = protection.Edits;
    result.Changes = edits.size();
    result.LeftAlone = LeftAloneWithReasons(file, std::move(protection.LeftAlone));
    Locator leftLocator(page);
    for (const LeftAddress& left : result.LeftAlone)
        result.LeftPositions.push_back(leftLocator.At(left.Begin));
    // The parse is done with: it goes before the page's protected copy is made beside the page.
    file.Release();
    // A page without edits is written (or compared) as it was read, without a copy of it.
    const std::string protectedCopy = edits.empty() ? std::string() : ApplyEdits(page.Bytes, edits);
    const std::string& protectedBytes = edits.empty() ? page.Bytes : protectedCopy;
    // Read again before it is written: a rewrite that would change what the file's readers get
    // is a fault of ours, and the file is left as it is.
    if (Status same = edits.empty() ? Status() : file.Verify(protectedBytes); !same.Ok())
    {
        const LineColumn position = Locate(page, same.Offset().value_or(0));
        same.InFile(input.Path).At(position.Line, position.Column);
        result = ProtectResult{};
        return LeftAlone(input, page.Bytes, std::move(same));
    }
    if (settings_.WantEdits)
    {
        Locator locator(page);
        for (const Edit& edit : edits)
            result.Positions.push_back(locator.At(edit.Begin));
        result.Edits = std::move(edits);
    }
    if (settings_.DryRun)
    {
        if (result.Changes > 0)
            result.Diff = UnifiedDiff(input.Path, page.Bytes, protectedBytes);
        return {};
    }
    return Write(input, read, protectedBytes, result);
}

Status ProtectStep::LeftAlone(const Input& input, const std::string& bytes, Status why) const
{
    if (tree_ == nullptr)
        return why;
    if (Status copied = tree_->Write(input, bytes); !copied.Ok())
        return why.AddToMessage("; not copied either: " + copied.Message());
    return why.AddToMessage("; copied unchanged to " + QuotedPath(tree_->Target(input.Relative)));
}

Status ProtectStep::Unread(const Input& input, const FileIdentity* read) const
{
    return tree_ == nullptr ? Status() : tree_->Copy(input, read);
}

Status ProtectStep::Write(const Input& input, const FileIdentity& read, const std::string& protectedBytes,
                          ProtectResult& result) const
{
    if (tree_ != nullptr)
    {
        // A file protect does not change is carried over as it is (a reflink where there are).
        Status written = result.Changes == 0 ? tree_->Copy(input, &read) : tree_->Write(input, protectedBytes);
        if (!written.Ok())
            return written;
        result.WrittenTo = tree_->Target(input.Relative);
        return {};
    }
    if (result.Changes == 0)
        return {}; // nothing to write: the page stays as it is, date included
    if (Status written = ReplaceFile(input.Path, read, protectedBytes); !written.Ok())
        return written;
    result.WrittenTo = input.Path;
    return {};
}

} // namespace tarnwerk::cli
