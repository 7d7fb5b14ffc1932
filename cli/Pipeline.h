// The per-page pipeline that the page commands share: read the file, load the page, do the
// command's work (its step), hand the result to a printer, in input order whatever the threads.
// A command (or a new kind of file) plugs in a step and printers; the pipeline stays as it is.
#pragma once

#include "cli/Html.h"
#include "cli/Inputs.h"
#include "cli/OrderedPool.h"
#include "cli/Page.h"
#include "cli/Status.h"

#include <memory>
#include <new>
#include <vector>

namespace tarnwerk::cli
{

// What a command does with one loaded page, on a worker thread: fills result, or says what failed.
template <typename Result>
class PageStep
{
public:
    virtual ~PageStep() = default;
    virtual Status Run(const Input& input, const Page& page, PageParse& parse, Result& result) const = 0;
};

// Where the results go, on the calling thread and in input order.
template <typename Result>
class PagePrinter
{
public:
    virtual ~PagePrinter() = default;
    // Before each page's result, whether the page worked or not.
    virtual void Step(std::size_t done, const Input& input) = 0;
    virtual void Print(const Input& input, Charset charset, const Result& result) = 0;
    virtual void PrintError(const Status& error) = 0;
};

// Reads one file and loads it as a page; on failure the error names the file and, where a place
// in the page could not be read, its line and column. parsed: what LoadPage parsed on the way.
Status ReadPage(const Input& input, Page& page, std::unique_ptr<const ParsedHtml>& parsed);

template <typename Result>
void RunPipeline(const std::vector<Input>& inputs, unsigned threads, const PageStep<Result>& step,
                 PagePrinter<Result>& printer)
{
    struct Report
    {
        Status Error;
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
                report.Error = ReadPage(inputs[i], page, parsed);
                if (!report.Error.Ok())
                    return;
                report.PageCharset = page.PageCharset;
                PageParse parse(page.Text(), std::move(parsed));
                report.Error = step.Run(inputs[i], page, parse, report.Value);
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
            if (report.Error.Ok())
                printer.Print(inputs[i], report.PageCharset, report.Value);
            else
                printer.PrintError(report.Error);
        });
}

} // namespace tarnwerk::cli
