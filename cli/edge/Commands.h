// The commands as the edge runs them: each page command a step of the per-page pipeline with its
// result, and a Run function that collects the inputs, runs the pipeline and gives the exit status.
#pragma once

#include "cli/browser/Browser.h"
#include "cli/edge/EncodeCommand.h"
#include "cli/kinds/Check.h"
#include "cli/pipeline/Pipeline.h"
#include "cli/pipeline/Shard.h"
#include "cli/protect/ClickPage.h"
#include "cli/protect/Protect.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

constexpr int kExitFine = 0;
constexpr int kExitFound = 1; // check found an address, protect --dry-run would change a page
constexpr int kExitError = 2;

enum class OutputForm
{
    Text,
    Json
};

struct CheckResult
{
    std::vector<Finding> Findings;
};

struct CheckSettings
{
    cli::Level Level = Level::RawSource;
    // Level 5: the browser named by --browser (empty: the first of kBrowserNames on the PATH), and
    // the real time a page may take.
    std::string BrowserName;
    std::chrono::seconds PageTimeout{10};
    cli::Shard Part; // --shard: the pages of this part only
};

// browser: the run's browser at level 5, else null.
class CheckStep : public PageStep<CheckResult>
{
public:
    CheckStep(Level level, Browser* browser) : level_(level), browser_(browser) {}
    Status Run(const Input& input, const FileIdentity& read, const FileKind& kind, const Page& page, PageParse& parse,
               CheckResult& result) const override;

private:
    Level level_;
    Browser* browser_;
};

struct ProtectSettings
{
    bool InPlace = false;
    std::string OutDir; // without InPlace and DryRun: where the protected pages go
    bool DryRun = false;
    bool WantEdits = false; // each edit and its position kept for the printer
    // --method click: click links in place of references.
    std::optional<ClickProtection> Click;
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
    Status Run(const Input& input, const FileIdentity& read, const FileKind& kind, const Page& page, PageParse& parse,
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

int RunCheck(const std::vector<std::string>& paths, const CheckSettings& settings, OutputForm form, unsigned threads);
int RunProtect(const std::vector<std::string>& paths, const ProtectSettings& settings, OutputForm form,
               unsigned threads);
// format: mailto, unicode, link, script, all or click.
int RunEncode(EncodeArguments arguments, const std::string& format, OutputForm form);
// The click links' decoder, or with integrity the value of its integrity attribute.
int RunDecoder(bool integrity);

} // namespace tarnwerk::cli
