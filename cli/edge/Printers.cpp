#include "cli/edge/Printers.h"

#include "cli/core/Text.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tarnwerk::cli
{
namespace
{

using nlohmann::json;

void PrintDocument(const json& document)
{
    // Page texts need not be UTF-8 (a Windows-1252 page's bytes): such bytes become U+FFFD.
    std::cout << document.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

// A file name is bytes: one that is not UTF-8 is given as text for reading (its stray bytes as
// U+FFFD) and, beside it, losslessly as the hex of its bytes under key + "_hex".
void SetPath(json& entry, const char* key, const std::string& path)
{
    entry[key] = path;
    if (IsValidUtf8(path))
        return;
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : path)
        hex += {kDigits[static_cast<unsigned char>(c) >> 4], kDigits[static_cast<unsigned char>(c) & 15]};
    entry[std::string(key) + "_hex"] = hex;
}

json ErrorList(const std::vector<std::string>& errors)
{
    json list = json::array();
    for (const std::string& error : errors)
        list.push_back(error);
    return list;
}

// ---- check

// Level 5 beside a page's findings, on standard error: the requests refused, and the browser's
// error (the findings of levels 0-4 stand).
void ShowPageRun(const Input& input, const CheckResult& result)
{
    if (result.Refused > 0)
        std::cerr << QuotedPath(input.Path) << ": " << result.Refused
                  << (result.Refused == 1 ? " request" : " requests")
                  << " refused (outside the site's folder; --allow-network lets them through)\n";
}

// "path:line:column: address (level n)", and why protect leaves it alone where it does; "path: address
// (level 5)" for an address only the browser shows, which has no place in the file.
class CheckText : public CheckPrinter
{
public:
    explicit CheckText(std::size_t files) : CheckPrinter(files) {}
    void Finish() override { End(); }

private:
    void Show(const Input& input, const char*, Charset, const CheckResult& result) override
    {
        for (const Finding& finding : result.Findings)
        {
            std::ostream& out = Out();
            out << QuotedPath(input.Path);
            if (finding.Located)
                out << ":" << finding.Position.Line << ":" << finding.Position.Column;
            out << ": " << finding.Address << " (level " << Number(finding.Level) << ")";
            if (!finding.WrittenOut.empty())
                out << " as \"" << finding.WrittenOut << "\"";
            if (finding.LeftAlone != nullptr)
                out << " left alone by protect: " << finding.LeftAlone;
            if (finding.Note != nullptr)
                out << " " << finding.Note;
            out << "\n";
        }
        if (result.Refused > 0)
            progress_.Finish();
        ShowPageRun(input, result);
    }
};

class CheckJson : public CheckPrinter
{
public:
    CheckJson(std::size_t files, Level level) : CheckPrinter(files), level_(level) {}
    void Finish() override
    {
        progress_.Finish();
        PrintDocument({{"command", "check"},
                       {"level", Number(level_)},
                       {"files", files_},
                       {"errors", ErrorList(errors_)},
                       {"summary",
                        {{"files", summary_.Files},
                         {"files_with_findings", summary_.FilesWithFindings},
                         {"findings", summary_.Findings},
                         {"left_alone", summary_.LeftAlone},
                         {"ignored", summary_.Ignored},
                         {"errors", summary_.Errors}}}});
        std::cout << std::flush;
    }

private:
    void Show(const Input& input, const char* kind, Charset charset, const CheckResult& result) override
    {
        json list = json::array();
        for (const Finding& finding : result.Findings)
        {
            const char* reason = finding.LeftAlone;
            const auto located = [&](auto value) { return finding.Located ? json(value) : json(nullptr); };
            list.push_back({{"line", located(finding.Position.Line)},
                            {"column", located(finding.Position.Column)},
                            {"offset", located(finding.Offset)},
                            {"address", finding.Address},
                            {"level", Number(finding.Level)},
                            {"left_alone", reason == nullptr ? json(nullptr) : json(reason)}});
            if (!finding.WrittenOut.empty())
                list.back()["written_out"] = finding.WrittenOut;
            if (!finding.Located)
                list.back()["note"] = finding.Note == nullptr ? json(nullptr) : json(finding.Note);
        }
        json file = {{"kind", kind}, {"charset", CharsetName(charset)}, {"findings", list}};
        SetPath(file, "path", input.Path);
        if (level_ >= Level::PageRun)
            file["refused_requests"] = result.Refused;
        files_.push_back(std::move(file));
    }

    Level level_;
    json files_ = json::array();
};

// ---- protect

// The diff of a dry run, else "path: n changes" for each page that changed.
class ProtectText : public ProtectPrinter
{
public:
    ProtectText(std::size_t files, const ProtectSettings& settings) : ProtectPrinter(files), settings_(settings) {}
    void Finish() override { End(); }

private:
    void Show(const Input& input, const char*, Charset, const ProtectResult& result) override
    {
        std::ostream& out = Out();
        // Said beside the errors: the page is written, but not all of it is protected. A page's
        // lines go to the unbuffered stderr at once, in one write rather than one for each piece.
        std::string left;
        for (std::size_t k = 0; k < result.LeftAlone.size(); ++k)
        {
            left += QuotedPath(input.Path) + ":" + std::to_string(result.LeftPositions[k].Line) + ":" +
                    std::to_string(result.LeftPositions[k].Column) + ": " + result.LeftAlone[k].Text +
                    (result.LeftAlone[k].Why == Place::ContinuedAddress ? " " : " left alone: ") +
                    ReasonOf(result.LeftAlone[k]) + "\n";
        }
        if (!left.empty())
            std::cerr << left; // (each write to stderr flushes stdout first)
        if (settings_.DryRun)
            out << result.Diff;
        else if (result.Changes > 0)
            out << QuotedPath(input.Path) << ": " << result.Changes << (result.Changes == 1 ? " change" : " changes")
                << (settings_.InPlace ? "" : " -> " + QuotedPath(result.WrittenTo)) << "\n";
        // A page replaced is said at once: whatever ends the run, the lines written are the pages
        // replaced. (Pages under --out are in place only once the run has put the tree there.)
        if (settings_.InPlace)
            out << std::flush;
    }

    ProtectSettings settings_;
};

class ProtectJson : public ProtectPrinter
{
public:
    ProtectJson(std::size_t files, const ProtectSettings& settings) : ProtectPrinter(files), settings_(settings) {}
    void Finish() override
    {
        progress_.Finish();
        PrintDocument({{"command", "protect"},
                       {"dry_run", settings_.DryRun},
                       {"files", files_},
                       {"errors", ErrorList(errors_)},
                       {"summary",
                        {{"files", summary_.Files},
                         {"files_changed", summary_.FilesChanged},
                         {"changes", summary_.Changes},
                         {"errors", summary_.Errors}}}});
        std::cout << std::flush;
    }

private:
    void Show(const Input& input, const char* kind, Charset charset, const ProtectResult& result) override
    {
        json edits = json::array();
        for (std::size_t k = 0; k < result.Edits.size(); ++k)
            edits.push_back({{"line", result.Positions[k].Line},
                             {"column", result.Positions[k].Column},
                             {"offset", result.Edits[k].Begin},
                             {"length", result.Edits[k].End - result.Edits[k].Begin},
                             {"replacement", result.Edits[k].Replacement}});
        json left = json::array();
        for (std::size_t k = 0; k < result.LeftAlone.size(); ++k)
            left.push_back({{"line", result.LeftPositions[k].Line},
                            {"column", result.LeftPositions[k].Column},
                            {"offset", result.LeftAlone[k].Begin},
                            {"text", result.LeftAlone[k].Text},
                            {"reason", ReasonOf(result.LeftAlone[k])}});
        json file = {{"kind", kind}, {"charset", CharsetName(charset)}, {"changes", edits}, {"left_alone", left}};
        SetPath(file, "path", input.Path);
        if (settings_.DryRun)
            file["diff"] = result.Diff;
        else if (result.WrittenTo.empty())
            file["written"] = nullptr;
        else
            SetPath(file, "written", result.WrittenTo);
        files_.push_back(std::move(file));
    }

    ProtectSettings settings_;
    json files_ = json::array();
};

// ---- encode

std::string ScriptText(const EncodeOutputs& outputs)
{
    std::string script;
    for (const std::string& line : outputs.ScriptLines)
        script += line + "\n";
    return script;
}

void PrintEncodeText(const EncodeOutputs& out, EncodeFormat format)
{
    switch (format)
    {
    case EncodeFormat::Mailto:
        std::cout << out.MailtoText << "\n";
        break;
    case EncodeFormat::Unicode:
        std::cout << out.UnicodeText << "\n";
        break;
    case EncodeFormat::Link:
        std::cout << out.LinkText << "\n";
        break;
    case EncodeFormat::Script:
        std::cout << ScriptText(out);
        break;
    case EncodeFormat::Click:
        std::cout << out.ClickLink << "\n";
        break;
    case EncodeFormat::All:
        std::cout << "mailto:  " << out.MailtoText << "\n"
                  << "unicode: " << out.UnicodeText << "\n"
                  << "link:    " << out.LinkText << "\n"
                  << "script:\n"
                  << ScriptText(out);
        break;
    }
}

// JSON holds only Unicode text: Windows-1252 plain texts and script lines are given in UTF-8.
void PrintEncodeJson(const EncodeOutputs& out, OutputCharset charset, EncodeFormat format)
{
    const auto wants = [&](EncodeFormat one) {
        return format == one || (format == EncodeFormat::All && one != EncodeFormat::Click);
    };
    const bool windows1252 = charset == OutputCharset::Windows1252;
    const auto text = [&](const std::string& bytes) { return windows1252 ? Windows1252BytesToUtf8(bytes) : bytes; };
    json document = {{"command", "encode"}, {"charset", windows1252 ? "windows-1252" : "utf-8"}};
    if (wants(EncodeFormat::Mailto))
        document["mailto"] = {{"text", out.MailtoText}, {"plain", text(out.MailtoPlain)}};
    if (wants(EncodeFormat::Unicode))
        document["unicode"] = {{"text", out.UnicodeText}, {"plain", text(out.UnicodePlain)}};
    if (wants(EncodeFormat::Link))
        document["link"] = {{"text", out.LinkText}, {"plain", text(out.LinkPlain)}};
    if (wants(EncodeFormat::Click))
        document["click"] = {{"text", out.ClickLink}, {"plain", out.ClickUrl}};
    if (wants(EncodeFormat::Script))
    {
        json lines = json::array();
        for (const std::string& line : out.ScriptLines)
            lines.push_back(text(line));
        document["script"] = lines;
    }
    std::cout << document.dump(2) << "\n";
}

} // namespace

Progress::Progress(std::size_t total) : total_(total), shown_(total > 1 && isatty(STDERR_FILENO)) {}

void Progress::Step(std::size_t done, const std::string& path)
{
    if (shown_)
        std::cerr << "\r\033[K[" << done << "/" << total_ << "] " << path << std::flush;
}

void Progress::Finish()
{
    if (shown_)
        std::cerr << "\r\033[K" << std::flush;
}

std::ostream& PageOutput::Out()
{
    progress_.Finish();
    return std::cout;
}

// Any such error fails the run.
void PageOutput::SayError(const Status& error)
{
    progress_.Finish();
    std::cerr << error.Text() << "\n";
    errors_.push_back(error.Text());
}

void PageOutput::End()
{
    progress_.Finish();
    std::cout << std::flush;
}

std::unique_ptr<CheckPrinter> MakeCheckPrinter(OutputForm form, std::size_t files, Level level)
{
    switch (form)
    {
    case OutputForm::Json:
        return std::make_unique<CheckJson>(files, level);
    case OutputForm::Sarif:
        return MakeSarifPrinter(files, level);
    case OutputForm::Github:
        return MakeGithubPrinter(files);
    case OutputForm::Text:
        break;
    }
    return std::make_unique<CheckText>(files);
}

SpanNeed SpansFor(OutputForm form)
{
    return form == OutputForm::Sarif || form == OutputForm::Github ? SpanNeed::Ends : SpanNeed::None;
}

const Status* PageError(const CheckResult& result)
{
    return result.BrowserError ? &*result.BrowserError : nullptr;
}

void Count(const CheckResult& result, CheckSummary& summary)
{
    summary.Findings += result.Findings.size();
    summary.FilesWithFindings += result.Findings.empty() ? 0 : 1;
    for (const Finding& finding : result.Findings)
        summary.LeftAlone += finding.LeftAlone != nullptr;
    summary.Ignored += result.Ignored;
}

std::unique_ptr<ProtectPrinter> MakeProtectPrinter(OutputForm form, std::size_t files, const ProtectSettings& settings)
{
    if (form == OutputForm::Json)
        return std::make_unique<ProtectJson>(files, settings);
    return std::make_unique<ProtectText>(files, settings);
}

void Count(const ProtectResult& result, ProtectSummary& summary)
{
    summary.FilesChanged += result.Changes == 0 ? 0 : 1;
    summary.Changes += result.Changes;
}

void PrintProblems(const std::vector<Status>& problems)
{
    for (const Status& problem : problems)
        std::cerr << problem.Text() << "\n";
}

void PrintCommandError(const char* command, const Status& error)
{
    std::cerr << "tarnwerk-cli" << (*command != '\0' ? " " : "") << command << ": " << error.Text() << "\n";
}

void PrintEncode(OutputForm form, const EncodeOutputs& outputs, OutputCharset charset, EncodeFormat format)
{
    if (form == OutputForm::Json)
        PrintEncodeJson(outputs, charset, format);
    else
        PrintEncodeText(outputs, format);
}

void PrintDecoder(bool integrity)
{
    if (integrity)
        std::cout << ClickDecoderIntegrity() << "\n";
    else
        std::cout << ClickDecoder();
    std::cout << std::flush;
}

} // namespace tarnwerk::cli
