#include "cli/Commands.h"

#include "cli/Diff.h"
#include "cli/Printers.h"

#include <filesystem>

namespace tarnwerk::cli
{
namespace
{

// The inputs of a page command, what stood in the way of collecting them said at once.
std::vector<Input> Collect(const std::vector<std::string>& paths, bool& collected)
{
    std::vector<Status> problems;
    std::vector<Input> inputs = CollectInputs(paths, problems);
    PrintProblems(problems);
    collected = problems.empty();
    return inputs;
}

} // namespace

Status CheckStep::Run(const Input&, const Page& page, PageParse& parse, CheckResult& result) const
{
    result.Findings = CheckPage(page, parse, level_);
    return {};
}

Status ProtectStep::Run(const Input& input, const Page& page, PageParse& parse, ProtectResult& result) const
{
    std::vector<Edit> edits = PlanProtection(page, parse);
    result.Changes = edits.size();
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

int RunCheck(const std::vector<std::string>& paths, Level level, OutputForm form, unsigned threads)
{
    bool collected = false;
    const std::vector<Input> inputs = Collect(paths, collected);
    const std::unique_ptr<CheckPrinter> printer = CheckPrinter::Make(form, inputs.size(), level);
    RunPipeline(inputs, threads, CheckStep(level), *printer);
    printer->Finish();
    const CheckSummary& summary = printer->Summary();
    if (!collected || summary.Errors > 0)
        return kExitError;
    return summary.Findings > 0 ? kExitFound : kExitFine;
}

int RunProtect(const std::vector<std::string>& paths, const ProtectSettings& settings, OutputForm form,
               unsigned threads)
{
    bool collected = false;
    const std::vector<Input> inputs = Collect(paths, collected);
    ProtectSettings step = settings;
    step.WantEdits = form == OutputForm::Json;
    const std::unique_ptr<ProtectPrinter> printer = ProtectPrinter::Make(form, inputs.size(), settings);
    RunPipeline(inputs, threads, ProtectStep(step), *printer);
    printer->Finish();
    const ProtectSummary& summary = printer->Summary();
    if (!collected || summary.Errors > 0)
        return kExitError;
    return settings.DryRun && summary.FilesChanged > 0 ? kExitFound : kExitFine;
}

int RunEncode(EncodeArguments arguments, const std::string& format, OutputForm form)
{
    arguments.WantReferences = format != "script";
    EncodeOutputs outputs;
    if (Status status = EncodeArgumentsToOutputs(arguments, outputs); !status.Ok())
    {
        PrintCommandError("encode", status);
        return kExitError;
    }
    PrintEncode(form, outputs, arguments.Charset, format);
    return kExitFine;
}

} // namespace tarnwerk::cli
