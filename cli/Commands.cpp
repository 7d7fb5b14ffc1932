#include "cli/Commands.h"

#include "cli/Diff.h"
#include "cli/Printers.h"
#include "cli/Rendered.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tarnwerk::cli
{
namespace
{

// Collects the inputs (what stands in the way said at once), runs the step over them into the
// printer and gives its totals; false when an input could not be collected or a page failed.
// part: the pages of that part only, by their path under their argument.
template <typename Result, typename Summary, typename MakePrinter>
bool RunPages(const std::vector<std::string>& paths, const Shard& part, unsigned threads, const PageStep<Result>& step,
              const MakePrinter& makePrinter, Summary& totals)
{
    std::vector<Status> problems;
    std::vector<Input> inputs = CollectInputs(paths, problems);
    if (part.Count > 1)
        inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                    [&](const Input& input) { return !InShard(part, input.Relative); }),
                     inputs.end());
    PrintProblems(problems);
    const std::unique_ptr<CommandPrinter<Result, Summary>> printer = makePrinter(inputs.size());
    RunPipeline(inputs, threads, step, *printer);
    printer->Finish();
    totals = printer->Totals();
    return problems.empty() && totals.Errors == 0;
}

} // namespace

Status CheckStep::Run(const Input& input, const FileKind& kind, const Page& page, PageParse& parse,
                      CheckResult& result) const
{
    result.Findings = kind.Check(page, parse, level_);
    if (browser_ == nullptr || !kind.RunsAsPage())
        return {};
    const RenderOutcome rendered = browser_->Render(input.Path);
    if (rendered.Error)
        return Status::Failure(rendered.Error->Message).InFile(input.Path);
    AddShownAddresses(rendered.Page, result.Findings);
    return {};
}

Status ProtectStep::Run(const Input& input, const FileKind& kind, const Page& page, PageParse& parse,
                        ProtectResult& result) const
{
    // Click links need the decoder running beside them: only a file a browser runs as a page gets them;
    // feeds and indexes, whose readers run no script, keep to what their kind writes.
    Protection protection = settings_.Click && kind.RunsAsPage() ? PlanClickProtection(page, parse, *settings_.Click)
                                                                 : kind.Protect(page, parse);
    std::vector<Edit>& edits = protection.Edits;
    result.Changes = edits.size();
    Locator leftLocator(page);
    for (const LeftAddress& left : protection.LeftAlone)
        result.LeftPositions.push_back(leftLocator.At(left.Begin));
    result.LeftAlone = std::move(protection.LeftAlone);
    const std::string protectedBytes = ApplyEdits(page.Bytes, edits);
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
    return Write(input, protectedBytes, result);
}

Status ProtectStep::Write(const Input& input, const std::string& protectedBytes, ProtectResult& result) const
{
    std::string target = input.Path;
    if (!settings_.InPlace)
    {
        target = (std::filesystem::path(settings_.OutDir) / input.Relative).string();
        if (Status made = MakeParentFolders(target); !made.Ok())
            return made;
    }
    else if (result.Changes == 0)
    {
        return {}; // nothing to write: the page stays as it is, date included
    }
    if (Status written = WriteAtomically(target, protectedBytes, settings_.InPlace ? &input.Path : nullptr);
        !written.Ok())
        return written.AddToMessage("; the page is unchanged");
    result.WrittenTo = target;
    return {};
}

int RunCheck(const std::vector<std::string>& paths, const CheckSettings& settings, OutputForm form, unsigned threads)
{
    // Level 5's browser first: without one the run is not begun.
    std::unique_ptr<Browser> browser;
    if (settings.Level >= Level::PageRun)
    {
        const char* searchPath = std::getenv("PATH");
        const BrowserProgram program = FindBrowser(settings.BrowserName, searchPath != nullptr ? searchPath : "");
        BrowserOptions options;
        options.Program = program.Path;
        options.PageTimeLimit = settings.PageTimeout;
        BrowserStart started = program.Error ? BrowserStart{nullptr, program.Error} : Browser::Start(options);
        if (started.Error)
        {
            PrintCommandError("check", Status::Failure(started.Error->Message));
            return kExitError;
        }
        browser = std::move(started.Started);
    }
    CheckSummary totals;
    const auto makePrinter = [&](std::size_t files) { return MakeCheckPrinter(form, files, settings.Level); };
    if (!RunPages(paths, settings.Part, threads, CheckStep(settings.Level, browser.get()), makePrinter, totals))
        return kExitError;
    return totals.Findings > 0 ? kExitFound : kExitFine;
}

int RunProtect(const std::vector<std::string>& paths, const ProtectSettings& settings, OutputForm form,
               unsigned threads)
{
    if (settings.Click)
    {
        if (Status status = CheckClickOptions(settings.Click->Link); !status.Ok())
        {
            PrintCommandError("protect", status);
            return kExitError;
        }
    }
    ProtectSettings step = settings;
    step.WantEdits = form == OutputForm::Json;
    ProtectSummary totals;
    const auto makePrinter = [&](std::size_t files) { return MakeProtectPrinter(form, files, settings); };
    if (!RunPages(paths, Shard{}, threads, ProtectStep(step), makePrinter, totals))
        return kExitError;
    return settings.DryRun && totals.FilesChanged > 0 ? kExitFound : kExitFine;
}

int RunEncode(EncodeArguments arguments, const std::string& format, OutputForm form)
{
    arguments.WantReferences = format != "script" && format != "click";
    EncodeOutputs outputs;
    if (Status status = EncodeArgumentsToOutputs(arguments, outputs); !status.Ok())
    {
        PrintCommandError("encode", status);
        return kExitError;
    }
    PrintEncode(form, outputs, arguments.Charset, format);
    return kExitFine;
}

int RunDecoder(bool integrity)
{
    PrintDecoder(integrity);
    return kExitFine;
}

} // namespace tarnwerk::cli
