// check --report FILE.html: a page a site's owner opens after a run, written beside the run's own
// output. It needs nothing from outside: its style and its one script are inline, allowed by their
// hashes in the page's own strict policy, and the chart is SVG the tool writes. The summary's
// numbers are the run's totals, counted as the JSON summary counts them. Every address in it is
// written with its "@" as a reference, so that a copy on a web server gives a harvester of level 0
// nothing.
#include "cli/edge/FindingTexts.h"
#include "cli/edge/Printers.h"
#include "cli/pipeline/Files.h"
#include "cli/pipeline/Inputs.h"

#include "ReportAssets.inc"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TARNWERK_VERSION
#define TARNWERK_VERSION "0"
#endif

namespace tarnwerk::cli
{
namespace
{

// Text for HTML: well-formed UTF-8 (other bytes as U+FFFD), the markup characters and "@" as references.
std::string Html(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();)
    {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8At(text, i, codePoint);
        if (length == 0)
        {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        switch (codePoint)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '@':
            out += "&#64;";
            break;
        default:
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

struct ReportedFile
{
    std::string Path;
    std::string Kind;
    std::string Charset;
    CheckResult Result;
};

// The colours of the kinds of file in the chart, each dark enough for white text beside it.
constexpr const char* kKindColours[] = {"#1f5fa8", "#b5541c", "#2e7d32", "#7b3fa0", "#8a6d00", "#00727a", "#a3245a"};

class CheckReport : public CheckPrinter
{
public:
    CheckReport(std::unique_ptr<CheckPrinter> shown, std::size_t files, Level level, std::string path)
        : CheckPrinter(files), shown_(std::move(shown)), level_(level), path_(std::move(path))
    {
    }

    void Step(std::size_t done, const Input& input) override { shown_->Step(done, input); }
    void Print(const Input& input, const char* kind, Charset charset, const CheckResult& result) override
    {
        Count(result, summary_);
        Show(input, kind, charset, result);
        if (const Status* error = PageError(result))
        {
            ++summary_.Errors;
            errors_.push_back(error->Text());
        }
        shown_->Print(input, kind, charset, result);
    }
    void PrintError(const Status& error) override
    {
        ++summary_.Errors;
        errors_.push_back(error.Text());
        shown_->PrintError(error);
    }
    void Finish() override
    {
        if (Status written = Write(Page()); !written.Ok())
        {
            ++summary_.Errors;
            shown_->PrintError(written);
        }
        shown_->Finish();
    }

private:
    void Show(const Input& input, const char* kind, Charset charset, const CheckResult& result) override
    {
        if (result.Findings.empty())
            return;
        files_.push_back({input.Path, kind, CharsetName(charset), result});
        if (std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end())
            kinds_.emplace_back(kind);
    }

    std::string Page() const
    {
        std::ostringstream out;
        const std::string title = "tarnwerk-cli check: " + std::to_string(summary_.Findings) +
                                  (summary_.Findings == 1 ? " address" : " addresses") + " in " +
                                  std::to_string(summary_.FilesWithFindings) +
                                  (summary_.FilesWithFindings == 1 ? " file" : " files");
        out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
            << kReportStyleHash << "; script-src " << kReportScriptHash
            << "; require-trusted-types-for 'script'; base-uri 'none'; form-action 'none'\">\n"
            << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            << "<title>" << Html(title) << "</title>\n<style>" << kReportStyle << "</style>\n</head>\n<body>\n"
            << "<header>\n<h1>Addresses harvesters read</h1>\n<p class=\"run\">tarnwerk-cli " << TARNWERK_VERSION
            << ", check --level " << Number(level_) << ": harvesters of levels 0 to " << Number(level_)
            << ".</p>\n</header>\n<main>\n";
        Summary(out);
        Errors(out);
        Files(out);
        out << "</main>\n<script>" << kReportScript << "</script>\n</body>\n</html>\n";
        return out.str();
    }

    void Summary(std::ostream& out) const
    {
        out << "<section aria-labelledby=\"summary\">\n<h2 id=\"summary\">Summary</h2>\n<dl class=\"totals\">\n";
        const std::pair<const char*, std::pair<const char*, std::size_t>> totals[] = {
            {"findings", {"Addresses found", summary_.Findings}},
            {"files_with_findings", {"Files with addresses", summary_.FilesWithFindings}},
            {"files", {"Files read", summary_.Files}},
            {"left_alone", {"Left alone by protect", summary_.LeftAlone}},
            {"ignored", {"Ignored by opt-outs", summary_.Ignored}},
            {"errors", {"Errors", summary_.Errors}}};
        for (const auto& [key, shown] : totals)
            out << "<div><dt>" << shown.first << "</dt><dd data-total=\"" << key << "\">" << shown.second
                << "</dd></div>\n";
        out << "</dl>\n";
        if (summary_.Findings == 0)
            out << "<p class=\"clean\">No harvester up to level " << Number(level_) << " reads an address.</p>\n";
        else
            Chart(out);
        out << "</section>\n";
    }

    // Addresses by level (a bar each) and kind of file (the bar's parts), and the same numbers as a table.
    void Chart(std::ostream& out) const
    {
        const int levels = Number(level_) + 1;
        std::map<std::pair<int, std::string>, std::size_t> count;
        std::vector<std::size_t> byLevel(static_cast<std::size_t>(Number(Level::Highest)) + 1, 0);
        for (const ReportedFile& file : files_)
            for (const Finding& finding : file.Result.Findings)
            {
                ++count[{Number(finding.Level), file.Kind}];
                ++byLevel[static_cast<std::size_t>(Number(finding.Level))];
            }
        std::size_t most = 1;
        for (const std::size_t n : byLevel)
            most = std::max(most, n);
        constexpr int kLabel = 70, kBarsWidth = 460, kRow = 26, kTop = 8;
        const int legendTop = kTop + levels * kRow + 10;
        const int height = legendTop + 22;
        out << "<figure>\n<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-labelledby=\"chart-title "
               "chart-desc\" width=\"620\" height=\""
            << height << "\" viewBox=\"0 0 620 " << height << "\">\n<title id=\"chart-title\">Addresses by level and "
            << "kind of file</title>\n<desc id=\"chart-desc\">";
        for (int n = 0; n < levels; ++n)
            out << "Level " << n << ": " << byLevel[static_cast<std::size_t>(n)] << ". ";
        out << "</desc>\n";
        for (int n = 0; n < levels; ++n)
        {
            const int y = kTop + n * kRow;
            out << "<text x=\"0\" y=\"" << y + 15 << "\">Level " << n << "</text>\n";
            double x = kLabel;
            for (std::size_t k = 0; k < kinds_.size(); ++k)
            {
                const auto found = count.find({n, kinds_[k]});
                if (found == count.end())
                    continue;
                const double width = static_cast<double>(found->second) * kBarsWidth / static_cast<double>(most);
                out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << width << "\" height=\"20\" fill=\""
                    << kKindColours[k % std::size(kKindColours)] << "\"><title>Level " << n << ", " << Html(kinds_[k])
                    << ": " << found->second << "</title></rect>\n";
                x += width;
            }
            out << "<text x=\"" << x + 6 << "\" y=\"" << y + 15 << "\">" << byLevel[static_cast<std::size_t>(n)]
                << "</text>\n";
        }
        int x = kLabel;
        for (std::size_t k = 0; k < kinds_.size(); ++k)
        {
            out << "<rect x=\"" << x << "\" y=\"" << legendTop << "\" width=\"14\" height=\"14\" fill=\""
                << kKindColours[k % std::size(kKindColours)] << "\"/><text x=\"" << x + 19 << "\" y=\""
                << legendTop + 12 << "\">" << Html(kinds_[k]) << "</text>\n";
            x += 30 + static_cast<int>(kinds_[k].size()) * 8;
        }
        out << "</svg>\n<figcaption>Each bar is the addresses first found at that level, in parts by the kind of "
               "file.</figcaption>\n</figure>\n";
        out << "<table class=\"by-level\">\n<caption>Addresses by level and kind of file</caption>\n<thead><tr><th "
               "scope=\"col\">Level</th><th scope=\"col\">Harvester reads</th>";
        for (const std::string& kind : kinds_)
            out << "<th scope=\"col\" class=\"number\">" << Html(kind) << "</th>";
        out << "<th scope=\"col\" class=\"number\">All</th></tr></thead>\n<tbody>\n";
        for (int n = 0; n < levels; ++n)
        {
            out << "<tr data-level=\"" << n << "\"><th scope=\"row\">" << n << "</th><td>"
                << Html(LevelReads(static_cast<Level>(n))) << "</td>";
            for (const std::string& kind : kinds_)
            {
                const auto found = count.find({n, kind});
                out << "<td class=\"number\">" << (found == count.end() ? 0 : found->second) << "</td>";
            }
            out << "<td class=\"number\" data-level-total=\"" << n << "\">" << byLevel[static_cast<std::size_t>(n)]
                << "</td></tr>\n";
        }
        out << "</tbody>\n</table>\n";
    }

    void Errors(std::ostream& out) const
    {
        if (errors_.empty())
            return;
        out << "<section aria-labelledby=\"errors\">\n<h2 id=\"errors\">Errors</h2>\n<ul class=\"errors\">\n";
        for (const std::string& error : errors_)
            out << "<li>" << Html(error) << "</li>\n";
        out << "</ul>\n</section>\n";
    }

    void Files(std::ostream& out) const
    {
        if (files_.empty())
            return;
        out << "<section aria-labelledby=\"files\">\n<h2 id=\"files\">Files</h2>\n";
        for (std::size_t f = 0; f < files_.size(); ++f)
        {
            const ReportedFile& file = files_[f];
            const std::size_t n = file.Result.Findings.size();
            out << "<section class=\"file\" aria-labelledby=\"file-" << f << "\">\n<h3 id=\"file-" << f << "\"><code>"
                << Html(file.Path) << "</code> <span class=\"about\">" << Html(file.Kind) << ", " << file.Charset
                << ": " << n << (n == 1 ? " address" : " addresses") << "</span></h3>\n"
                << "<table class=\"findings\">\n<thead><tr><th scope=\"col\" data-sort=\"order\" "
                   "aria-sort=\"ascending\"><button type=\"button\">Where</button></th><th scope=\"col\" "
                   "data-sort=\"level\" aria-sort=\"none\"><button type=\"button\">Level</button></th><th "
                   "scope=\"col\">Address, and where it stands in its line</th><th scope=\"col\">What protect "
                   "does</th><th "
                   "scope=\"col\">What to do</th></tr></thead>\n<tbody>\n";
            for (std::size_t k = 0; k < n; ++k)
                Row(out, file, k);
            out << "</tbody>\n</table>\n</section>\n";
        }
        out << "</section>\n";
    }

    static void Row(std::ostream& out, const ReportedFile& file, std::size_t k)
    {
        const Finding& finding = file.Result.Findings[k];
        const int level = Number(finding.Level);
        out << "<tr class=\"finding" << (finding.LeftAlone != nullptr ? " left-alone" : "") << "\" data-order=\"" << k
            << "\" data-level=\"" << level << "\" data-address=\"" << Html(finding.Address) << "\"";
        if (finding.Located)
            out << " data-line=\"" << finding.Position.Line << "\" data-column=\"" << finding.Position.Column << "\"";
        out << "><td>";
        if (finding.Located)
            out << finding.Position.Line << ":" << finding.Position.Column;
        else
            out << "when run";
        out << "</td><td class=\"level\"><span class=\"level-tag\">" << level
            << "</span></td><td><span "
               "class=\"address\">"
            << Html(finding.Address) << "</span>";
        if (!finding.WrittenOut.empty())
            out << " written out as <q>" << Html(finding.WrittenOut) << "</q>";
        if (finding.Note != nullptr)
            out << " " << Html(finding.Note);
        out << "<br>";
        const FindingSpan* span = k < file.Result.Spans.size() ? &file.Result.Spans[k] : nullptr;
        if (finding.Located && span != nullptr)
            out << "<code class=\"line\">" << Html(span->Before) << "<mark>" << Html(span->Written) << "</mark>"
                << Html(span->After) << "</code>";
        else
            out << "<code class=\"line\"><mark>" << Html(finding.Address) << "</mark></code> ("
                << (finding.Level > Level::PageRun ? "revealed by a press on the page"
                                                   : "built by a script when the page runs")
                << ")";
        out << "</td><td>" << Html(WhatProtectDoes(finding)) << "</td><td>" << Html(WhatToDo(finding))
            << "</td></tr>\n";
    }

    // A new file beside the report's path renamed over it; an existing report keeps its owner, mode
    // and links (ReplaceFile).
    Status Write(const std::string& html) const
    {
        FileIdentity existing;
        if (LookAt(path_, existing).Ok())
        {
            const auto notWritten = [&](const std::string& why) {
                return Status::Failure("report not written: " + why).InFile(path_);
            };
            if (S_ISDIR(existing.Mode))
                return notWritten("a folder (name the report's file)");
            if (!S_ISREG(existing.Mode))
                return notWritten("not a regular file");
            if (existing.Links > 1)
                return notWritten("has " + std::to_string(existing.Links) +
                                  " hard links, which a new file would split (give it a name of its own)");
            return ReplaceFile(path_, existing, html, "the report is left as it was");
        }
        namespace fs = std::filesystem;
        const fs::path target(path_);
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::string temporary = (folder / ".tarnwerk-report-XXXXXX").string();
        const int fd = mkstemp(temporary.data());
        if (fd < 0)
            return Status::Failure(std::string("report not written: ") + std::strerror(errno)).InFile(path_);
        const mode_t mask = umask(0);
        umask(mask);
        bool fine = fchmod(fd, 0666 & ~mask) == 0;
        for (std::size_t done = 0; fine && done < html.size();)
        {
            const ssize_t wrote = write(fd, html.data() + done, html.size() - done);
            fine = wrote > 0 || (wrote < 0 && errno == EINTR);
            done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
        }
        fine = fine && fsync(fd) == 0;
        const int error = errno;
        fine = close(fd) == 0 && fine;
        if (!fine || rename(temporary.c_str(), path_.c_str()) != 0)
        {
            const int failed = fine ? errno : error;
            unlink(temporary.c_str());
            return Status::Failure(std::string("report not written: ") + std::strerror(failed)).InFile(path_);
        }
        return {};
    }

    std::unique_ptr<CheckPrinter> shown_;
    Level level_;
    std::string path_;
    std::vector<ReportedFile> files_;
    std::vector<std::string> kinds_;
};

} // namespace

std::unique_ptr<CheckPrinter> WithReport(std::unique_ptr<CheckPrinter> shown, std::size_t files, Level level,
                                         const std::string& path)
{
    return std::make_unique<CheckReport>(std::move(shown), files, level, path);
}

} // namespace tarnwerk::cli
