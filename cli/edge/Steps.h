// The page commands' steps, each the work one file gets from the per-file pipeline, with its
// settings and its result: check finds the addresses, protect rewrites them and writes the file.
#pragma once

#include "cli/browser/Browser.h"
#include "cli/edge/Spans.h"
#include "cli/pipeline/OutputTree.h"
#include "cli/pipeline/Pipeline.h"
#include "cli/pipeline/Shard.h"
#include "cli/protect/Click.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

struct CheckResult
{
    std::vector<Finding> Findings;
    std::size_t Ignored = 0;            // findings an opt-out left out of Findings
    std::size_t Refused = 0;            // level 5: the page's requests refused
    std::optional<Status> BrowserError; // level 5 failed: said beside the findings of levels 0-4
    // One per finding where the printer marks where the address ends (and shows its line).
    std::vector<FindingSpan> Spans;
};

// What of the addresses' spans a check printer needs.
enum class SpanNeed
{
    None,
    Ends,           // where each address ends (SARIF, GitHub's annotations)
    EndsAndContext, // and its line (the report)
};

struct CheckSettings
{
    cli::Level Level = Level::RawSource;
    // Level 5: the browser named by --browser (empty: the first of kBrowserNames on the PATH), and
    // the real time a page may take.
    std::string BrowserName;
    std::chrono::seconds PageTimeout{10};
    bool AllowNetwork = false;                // --allow-network
    std::optional<std::size_t> MemoryLimitMb; // --memory-limit (none: the default)
    cli::Shard Part;                          // --shard: the pages of this part only
    // --bare-pattern: every match of the pattern, whatever its top-level domain.
    AddressPattern Pattern = AddressPattern::RealDomains;
    // The opt-outs: --ignore-address globs, and without --no-ignore (NoIgnore) the
    // .tarnwerkignore of each folder given and the elements a page marks data-tarnwerk-ignore.
    std::vector<std::string> IgnoreAddresses;
    bool NoIgnore = false;
    std::string Report; // --report: the HTML file the report goes to (empty: none)
};

// browser: the run's browser at level 5, else null.
class CheckStep : public PageStep<CheckResult>
{
public:
    CheckStep(const CheckSettings& settings, Browser* browser, SpanNeed spans = SpanNeed::None)
        : settings_(settings), browser_(browser), spans_(spans)
    {
    }
    Status Run(const Input& input, const FileIdentity& read, const FileKind& kind, LoadedFile& file,
               CheckResult& result) const override;

private:
    // Whether an opt-out leaves the finding out of the report.
    bool Ignores(const Input& input, const Finding& finding) const;
    const CheckSettings& settings_;
    Browser* browser_;
    SpanNeed spans_;
};

struct ProtectSettings
{
    bool InPlace = false;
    std::string OutDir; // without InPlace and DryRun: where the protected pages go
    bool DryRun = false;
    bool WantEdits = false; // each edit and its position kept for the printer
    // --method click: click links in place of references.
    std::optional<ClickProtection> Click;
    // --no-ignore: the files a folder's .tarnwerkignore names are protected too.
    bool NoIgnore = false;
};

struct ProtectResult
{
    std::size_t Changes = 0;
    std::vector<Edit> Edits; // with WantEdits only
    std::vector<LineColumn> Positions;
    std::string Diff;      // DryRun
    std::string WrittenTo; // empty: nothing written
    std::vector<LeftAddress> LeftAlone;
    std::vector<LineColumn> LeftPositions;
};

// tree: where --out writes (null in place and in a dry run).
class ProtectStep : public PageStep<ProtectResult>
{
public:
    ProtectStep(ProtectSettings settings, OutputTree* tree) : settings_(std::move(settings)), tree_(tree) {}
    Status Run(const Input& input, const FileIdentity& read, const FileKind& kind, LoadedFile& file,
               ProtectResult& result) const override;
    // With --out, a page left alone is copied as it is, so the output site is whole.
    Status LeftAlone(const Input& input, const std::string& bytes, Status why) const override;
    Status Unread(const Input& input, const FileIdentity* read) const override;
    bool CreatesFiles() const override { return tree_ != nullptr; }

private:
    Status Write(const Input& input, const FileIdentity& read, const std::string& protectedBytes,
                 ProtectResult& result) const;
    ProtectSettings settings_;
    OutputTree* tree_;
};

} // namespace tarnwerk::cli
