// The per-page pipeline that the page commands share: read the file, load it as its kind says, do
// the command's work (its step), hand the result to a printer, in input order whatever the
// threads. A command plugs in a step and printers, a kind of file its room (cli/kinds/Kinds.h); the
// pipeline stays as it is.
#pragma once

#include "cli/core/Page.h"
#include "cli/core/Status.h"
#include "cli/kinds/Kinds.h"
#include "cli/pipeline/Files.h"
#include "cli/pipeline/Inputs.h"
#include "cli/pipeline/Interrupt.h"
#include "cli/pipeline/OrderedPool.h"

#include <memory>
#include <new>
#include <vector>

namespace tarnwerk::cli
{

// What a command does with one loaded file of its kind, on a worker thread: fills result, or says
// what failed. read: the file as it was read, for a step that writes it back.
template <typename Result>
class PageStep
{
public:
    virtual ~PageStep() = default;
    virtual Status Run(const Input& input, const FileIdentity& read, const FileKind& kind, LoadedFile& file,
                       Result& result) const = 0;
    // A file read but not loaded (a charset this program cannot read): what becomes of it, said in
    // the error; by default nothing.
    virtual Status LeftAlone(const Input&, const std::string& /*bytes*/, Status why) const { return why; }
    // A file no kind reads (a binary file, or one carried over as it is, Carry::Verbatim and
    // Carry::Link): what becomes of it; by default nothing. read: what it was, where it was read.
    virtual Status Unread(const Input&, const FileIdentity* /*read*/) const { return {}; }
    // Whether the step creates a file for each page (protect --out): then the pages are taken from
    // places spread over the inputs (WorkOrder::Spread), not a folder's pages all at once.
    virtual bool CreatesFiles() const { return false; }
};

// Where the results go, on the calling thread and in input order.
template <typename Result>
class PagePrinter
{
public:
    virtual ~PagePrinter() = default;
    // Before each page's result, whether the page worked or not (or was a binary file, skipped).
    virtual void Step(std::size_t done, const Input& input) = 0;
    // kind: the file kind's name.
    virtual void Print(const Input& input, const char* kind, Charset charset, const Result& result) = 0;
    virtual void PrintError(const Status& error) = 0;
};

// Loads the bytes of one file as its kind says; kind is null for a binary file, which no command
// reads. On failure the error names the file and, where a place in it could not be read, its line
// and column (page.Bytes then still holds the bytes). file: the file as its kind loaded it, which
// reads page.
Status LoadFile(const Input& input, std::string bytes, const FileKind*& kind, Page& page,
                std::unique_ptr<LoadedFile>& file);

template <typename Result>
void RunPipeline(const std::vector<Input>& inputs, unsigned threads, const PageStep<Result>& step,
                 PagePrinter<Result>& printer)
{
    struct Report
    {
        Status Error;
        bool Skipped = false; // not begun: the run was interrupted
        const FileKind* Kind = nullptr;
        Charset PageCharset = Charset::Utf8;
        Result Value{};
    };
    // A report is made when its page is begun and goes once printed: only the pages between the
    // next one to print and the last one begun hold one, not every page of a site at once.
    std::vector<std::unique_ptr<Report>> reports(inputs.size());
    RunInOrder(
        inputs.size(), threads,
        [&](std::size_t i) {
            Report& report = *(reports[i] = std::make_unique<Report>());
            if ((report.Skipped = Interruption() != 0))
                return;
            // A page the memory does not hold is said as such, and the run goes on with the next:
            // what it had allocated is gone when the page's objects are.
            try
            {
                if (inputs[i].How != Carry::Read)
                {
                    report.Error = step.Unread(inputs[i], nullptr);
                    return;
                }
                std::string bytes;
                FileIdentity read;
                if (!(report.Error = ReadFile(inputs[i].Path, bytes, read)).Ok())
                    return;
                Page page;
                std::unique_ptr<LoadedFile> file;
                if (!(report.Error = LoadFile(inputs[i], std::move(bytes), report.Kind, page, file)).Ok())
                {
                    report.Error = step.LeftAlone(inputs[i], page.Bytes, std::move(report.Error));
                    return;
                }
                if (report.Kind == nullptr)
                {
                    report.Error = step.Unread(inputs[i], &read);
                    return;
                }
                report.PageCharset = page.PageCharset;
                report.Error = step.Run(inputs[i], read, *report.Kind, *file, report.Value);
            }
            catch (const std::bad_alloc&)
            {
                report.Value = Result{};
                report.Error = Status::Failure("out of memory; page left alone").InFile(inputs[i].Path);
            }
        },
        [&](std::size_t i) {
            const std::unique_ptr<const Report> report = std::move(reports[i]);
            if (report->Skipped)
                return;
            printer.Step(i + 1, inputs[i]);
            if (!report->Error.Ok())
                printer.PrintError(report->Error);
            else if (report->Kind != nullptr)
                printer.Print(inputs[i], report->Kind->Name(), report->PageCharset, report->Value);
        },
        step.CreatesFiles() ? WorkOrder::Spread : WorkOrder::Neighbours);
}

} // namespace tarnwerk::cli
