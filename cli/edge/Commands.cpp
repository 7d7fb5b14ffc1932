#include "cli/edge/Commands.h"

#include "cli/edge/Printers.h"
#include "cli/pipeline/Files.h"
#include "cli/pipeline/Inputs.h"
#include "cli/pipeline/OutputTree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tarnwerk::cli
{
namespace
{

// Runs the step over the inputs into the printer (what stood in the way of collecting them said
// first, and counted among the errors) and gives its totals; false when anything failed.
template <typename Result, typename Summary, typename MakePrinter>
bool RunPages(const std::vector<Input>& inputs, const std::vector<Status>& problems, unsigned threads,
              const PageStep<Result>& step, const MakePrinter& makePrinter, Summary& totals)
{
    const std::unique_ptr<CommandPrinter<Result, Summary>> printer = makePrinter(inputs.size());
    for (const Status& problem : problems)
        printer->PrintError(problem);
    RunPipeline(inputs, threads, step, *printer);
    printer->Finish();
    totals = printer->Totals();
    return totals.Errors == 0;
}

// An interrupted run ends as the signal would have ended it, once every page begun is done.
int ExitStatus(int status)
{
    if (Interruption() != 0)
    {
        PrintCommandError("", Status::Failure("interrupted; the pages not reported were left as they were"));
        EndByInterruption();
    }
    return status;
}

} // namespace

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
        options.AllowNetwork = settings.AllowNetwork;
        options.MemoryLimitMb = settings.MemoryLimitMb.value_or(DefaultMemoryLimitMb(threads));
        options.Click = settings.Level >= Level::Pressed;
        if (settings.AllowNetwork)
            PrintCommandError("check", Status::Failure("warning: --allow-network: the pages' requests reach the "
                                                       "network and the servers of this machine"));
        // Ctrl-C ends the browser's pages at once; the run then stops between pages.
        OnInterruption(StopEveryBrowser);
        BrowserStart started = program.Error ? BrowserStart{nullptr, program.Error} : Browser::Start(options);
        if (started.Error)
        {
            // A browser stopped as it started by an interruption is no fault of the browser's.
            if (Interruption() == 0)
                PrintCommandError("check", Status::Failure(started.Error->Message));
            return ExitStatus(kExitError);
        }
        browser = std::move(started.Started);
    }
    std::vector<Status> problems;
    CollectSettings collect;
    collect.ReadIgnoreFiles = !settings.NoIgnore;
    collect.Identities = false;
    std::vector<Input> inputs = CollectInputs(paths, collect, problems);
    if (settings.Part.Count > 1)
        inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                    [&](const Input& input) { return !InShard(settings.Part, input.Relative); }),
                     inputs.end());
    CheckSummary totals;
    const auto makePrinter = [&](std::size_t files) {
        std::unique_ptr<CheckPrinter> printer = MakeCheckPrinter(form, files, settings.Level);
        return settings.Report.empty() ? std::move(printer)
                                       : WithReport(std::move(printer), files, settings.Level, settings.Report);
    };
    const SpanNeed spans = settings.Report.empty() ? SpansFor(form) : SpanNeed::EndsAndContext;
    const bool fine =
        RunPages(inputs, problems, threads, CheckStep(settings, browser.get(), spans), makePrinter, totals);
    browser.reset(); // the browser ended and its folder removed before the tool ends by a signal
    if (!fine)
        return ExitStatus(kExitError);
    return ExitStatus(totals.Findings > 0 ? kExitFound : kExitFine);
}

int RunProtect(const std::vector<std::string>& paths, const ProtectSettings& settings, OutputForm form,
               unsigned threads)
{
    if (settings.Click)
    {
        if (Status status = CheckClickProtection(*settings.Click); !status.Ok())
        {
            PrintCommandError("protect", status);
            return kExitError;
        }
    }
    const bool toTree = !settings.DryRun && !settings.InPlace;
    CollectSettings collect;
    collect.RemoveLeftovers = !settings.DryRun;
    collect.EveryFile = toTree; // the output tree is the whole site
    collect.ReadIgnoreFiles = !settings.NoIgnore;
    FileIdentity outFolder;
    const bool outExists = toTree && LookAt(settings.OutDir, outFolder).Ok();
    if (outExists)
        collect.Skip.push_back(outFolder); // an output folder inside an input is never read as input
    std::vector<Status> problems;
    std::vector<ArgumentFolder> folders;
    std::vector<Input> inputs = CollectInputs(paths, collect, problems, &folders);
    // A file the folder's .tarnwerkignore names is left as it is written (--out carries it over).
    for (Input& input : inputs)
    {
        if (input.Ignored && input.How == Carry::Read)
            input.How = Carry::Verbatim;
    }
    std::unique_ptr<OutputTree> tree;
    if (toTree)
    {
        const std::vector<Status> refused =
            CheckOutputs(folders, inputs, settings.OutDir, outExists ? &outFolder : nullptr);
        if (!refused.empty())
        {
            PrintProblems(refused);
            PrintCommandError("protect", Status::Failure("nothing written"));
            return kExitError;
        }
        if (Status opened = OutputTree::Open(settings.OutDir, outExists ? &outFolder : nullptr, tree); !opened.Ok())
        {
            PrintCommandError("protect", opened);
            return kExitError;
        }
    }
    else if (settings.InPlace)
    {
        KeepEachFileOnce(inputs);
    }
    ProtectSettings step = settings;
    step.WantEdits = form == OutputForm::Json;
    ProtectSummary totals;
    const auto makePrinter = [&](std::size_t files) { return MakeProtectPrinter(form, files, settings); };
    bool fine = RunPages(inputs, problems, threads, ProtectStep(step, tree.get()), makePrinter, totals);
    if (tree)
    {
        // Into an output folder that exists, the pages done before an interruption are put in place
        // too (each was reported); a fresh one appears only whole.
        if (Status committed = tree->Commit(threads, Interruption() == 0); !committed.Ok())
        {
            PrintCommandError("protect", committed);
            fine = false;
        }
    }
    if (!fine)
        return ExitStatus(kExitError);
    return ExitStatus(settings.DryRun && totals.FilesChanged > 0 ? kExitFound : kExitFine);
}

int RunEncode(EncodeArguments arguments, EncodeFormat format, OutputForm form)
{
    arguments.WantReferences = format != EncodeFormat::Script && format != EncodeFormat::Click;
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
