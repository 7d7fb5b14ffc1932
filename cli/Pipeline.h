// The per-page pipeline that the page commands share: read the file, load it as its kind says, do
// the command's work (its step), hand the result to a printer, in input order whatever the
// threads. A command plugs in a step and printers, a kind of file its room (cli/Kinds.h); the
// pipeline stays as it is.
#pragma once

#include "cli/Html.h"
#include "cli/Inputs.h"
#include "cli/Kinds.h"
#include "cli/OrderedPool.h"
#include "cli/Page.h"
#include "cli/Status.h"

#include <memory>
#include <new>
#include <vector>

namespace tarnwerk::cli
{

// What a command does with one loaded file of its kind, on a worker thread: fills result, or says
// what failed.
template <typename Result>
class PageStep
{
public:
    virtual ~PageStep() = default;
    virtual Status Run(const Input& input, const FileKind& kind, const Page& page, PageParse& parse,
                       Result& result) const = 0;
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

// Reads one file and loads it as its kind says; kind is null for a binary file, which no command
// reads. On failure the error names the file and, where a place in it could not be read, its line
// and column. parsed: what the HTML kind parsed on the way.
Status ReadPage(const Input& input, const FileKind*& kind, Page& page, std::unique_ptr<const ParsedHtml>& parsed);

template <typename Result>
void RunPipeline(const std::vector<Input>& inputs, unsigned threads, const PageStep<Result>& step,
                 PagePrinter<Result>& printer)
{
    struct Report
    {
        Status Error;
        const FileKind* Kind = nullptr;
        Charset PageCharset = Charset::Utf8;
        Result Value{};
    };
    std::vector<Report> reports(inputs.size());
    RunInOrder(
        inputs.size(), threads,
        [&](std::size_t i) {
            Report& report = reports[i];
            // A page the memory does not hold is said as such, and the run goes on with the next:
            // what it had allocated is gone when the page's objects are.
            try
            {
                Page page;
                std::unique_ptr<const ParsedHtml> parsed;
                report.Error = ReadPage(inputs[i], report.Kind, page, parsed);
                if (!report.Error.Ok() || report.Kind == nullptr)
                    return;
                report.PageCharset = page.PageCharset;
                PageParse parse(page.Text(), std::move(parsed));
                report.Error = step.Run(inputs[i], *report.Kind, page, parse, report.Value);
            }
            catch (const std::bad_alloc&)
            {
                report.Value = Result{};
                report.Error = Status::Failure("out of memory; page left alone").InFile(inputs[i].Path);
            }
        },
        [&](std::size_t i) {
            Report report = std::move(reports[i]);
            printer.Step(i + 1, inputs[i]);
            if (!report.Error.Ok())
                printer.PrintError(report.Error);
            else if (report.Kind != nullptr)
                printer.Print(inputs[i], report.Kind->Name(), report.PageCharset, report.Value);
        });
}

} // namespace tarnwerk::cli
