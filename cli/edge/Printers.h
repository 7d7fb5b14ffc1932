// The output of the commands, one printer per form (text, JSON): the one place besides the
// option errors that writes to the standard streams.
#pragma once

#include "cli/edge/EncodeCommand.h"
#include "cli/edge/Steps.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

// What the page commands write: text for a person, or one JSON document (--json); check also
// SARIF for code scanning and GitHub Actions' annotations.
enum class OutputForm
{
    Text,
    Json,
    Sarif,
    Github
};

// encode --format: which of the desktop program's outputs, all four of them, or a click link.
enum class EncodeFormat
{
    Mailto,
    Unicode,
    Link,
    Script,
    All,
    Click
};

// "[done/total] path" on standard error while pages are worked on, where that is a terminal and
// there is more than one page.
class Progress
{
public:
    explicit Progress(std::size_t total);
    void Step(std::size_t done, const std::string& path);
    // Clears the line, before anything else is written.
    void Finish();

private:
    std::size_t total_;
    bool shown_;
};

// What every page printer shares: the progress line, and the page errors, said on standard
// error and kept for a form that lists them.
class PageOutput
{
protected:
    explicit PageOutput(std::size_t total) : progress_(total) {}
    void StepProgress(std::size_t done, const std::string& path) { progress_.Step(done, path); }
    // Standard output, with the progress line cleared first.
    std::ostream& Out();
    void SayError(const Status& error);
    // The progress line cleared and standard output flushed.
    void End();

    Progress progress_;
    std::vector<std::string> errors_;
};

// A page command's printer: counts what the pages gave into the command's summary and shows
// each page in its form; Finish after the last page.
template <typename Result, typename Summary>
class CommandPrinter : public PagePrinter<Result>, protected PageOutput
{
public:
    void Step(std::size_t done, const Input& input) override { StepProgress(done, input.Path); }
    void Print(const Input& input, const char* kind, Charset charset, const Result& result) override
    {
        Count(result, summary_);
        Show(input, kind, charset, result);
        // An error beside the page's result (level 5 failed, levels 0-4 stand), in the printer's form.
        if (const Status* error = PageError(result))
            PrintError(*error);
    }
    void PrintError(const Status& error) override
    {
        ++summary_.Errors;
        SayError(error);
    }
    virtual void Finish() = 0;
    const Summary& Totals() const { return summary_; }

protected:
    explicit CommandPrinter(std::size_t files) : PageOutput(files) { summary_.Files = files; }
    virtual void Show(const Input& input, const char* kind, Charset charset, const Result& result) = 0;
    Summary summary_;
};

struct CheckSummary
{
    std::size_t Files = 0;
    std::size_t FilesWithFindings = 0;
    std::size_t Findings = 0;
    std::size_t LeftAlone = 0;
    std::size_t Ignored = 0; // left out of the findings by an opt-out
    std::size_t Errors = 0;
};
void Count(const CheckResult& result, CheckSummary& summary);
const Status* PageError(const CheckResult& result);

using CheckPrinter = CommandPrinter<CheckResult, CheckSummary>;
std::unique_ptr<CheckPrinter> MakeCheckPrinter(OutputForm form, std::size_t files, Level level);
// What of the addresses' spans the form shows.
SpanNeed SpansFor(OutputForm form);
// The forms of SarifPrinter.cpp and GithubPrinter.cpp.
std::unique_ptr<CheckPrinter> MakeSarifPrinter(std::size_t files, Level level);
std::unique_ptr<CheckPrinter> MakeGithubPrinter(std::size_t files);
// check --report (ReportPrinter.cpp): shown prints the run as before, and once it is over the
// report is written to path (a failure to write it is one more error of the run).
std::unique_ptr<CheckPrinter> WithReport(std::unique_ptr<CheckPrinter> shown, std::size_t files, Level level,
                                         const std::string& path);

struct ProtectSummary
{
    std::size_t Files = 0;
    std::size_t FilesChanged = 0;
    std::size_t Changes = 0;
    std::size_t Errors = 0;
};
void Count(const ProtectResult& result, ProtectSummary& summary);
inline const Status* PageError(const ProtectResult&)
{
    return nullptr;
}

using ProtectPrinter = CommandPrinter<ProtectResult, ProtectSummary>;
std::unique_ptr<ProtectPrinter> MakeProtectPrinter(OutputForm form, std::size_t files, const ProtectSettings& settings);

// What stood in the way of collecting the inputs, one line each on standard error.
void PrintProblems(const std::vector<Status>& problems);

// An error that ends a command before it began (or says how it ended), on standard error:
// "tarnwerk-cli command: ...", or "tarnwerk-cli: ..." for an empty command.
void PrintCommandError(const char* command, const Status& error);

void PrintEncode(OutputForm form, const EncodeOutputs& outputs, OutputCharset charset, EncodeFormat format);

// The decoder byte for byte, or the value of its integrity attribute on a line.
void PrintDecoder(bool integrity);

} // namespace tarnwerk::cli
