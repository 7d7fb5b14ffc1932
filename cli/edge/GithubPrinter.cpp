// check --format github: GitHub Actions' workflow commands, one line per address. An address that
// protect rewrites is an ::error, one that protect leaves alone a ::notice; each names file, line,
// column and end column (the column of the address's last character), and an address only the
// browser shows names its file alone; a closing ::notice says how many the opt-outs left out. Data is escaped as the
// runner reads it (%, CR, LF), property values also their ":" and ",".
#include "cli/edge/FindingTexts.h"
#include "cli/edge/Printers.h"

#include <iostream>

namespace tarnwerk::cli
{
namespace
{

std::string EscapeData(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out.push_back(c);
    }
    return out;
}

std::string EscapeProperty(const std::string& text)
{
    std::string out;
    for (const char c : EscapeData(text))
    {
        if (c == ':')
            out += "%3A";
        else if (c == ',')
            out += "%2C";
        else
            out.push_back(c);
    }
    return out;
}

class CheckGithub : public CheckPrinter
{
public:
    explicit CheckGithub(std::size_t files) : CheckPrinter(files) {}
    void Finish() override
    {
        for (const std::string& error : errors_)
            Out() << "::error title=" << EscapeProperty("tarnwerk-cli check: error") << "::" << EscapeData(error)
                  << "\n";
        // Nothing disappears unseen: what the opt-outs left out is said once.
        if (summary_.Ignored > 0)
            Out() << "::notice title=" << EscapeProperty("tarnwerk-cli check: ignored") << "::" << summary_.Ignored
                  << (summary_.Ignored == 1 ? " address" : " addresses")
                  << " left out by data-tarnwerk-ignore, .tarnwerkignore or --ignore-address (--no-ignore shows "
                     "them)\n";
        End();
    }

private:
    void Show(const Input& input, const char*, Charset, const CheckResult& result) override
    {
        std::ostream& out = Out();
        for (std::size_t k = 0; k < result.Findings.size(); ++k)
        {
            const Finding& finding = result.Findings[k];
            const int level = Number(finding.Level);
            out << (finding.LeftAlone != nullptr ? "::notice " : "::error ") << "file=" << EscapeProperty(input.Path);
            if (finding.Located)
            {
                out << ",line=" << finding.Position.Line << ",col=" << finding.Position.Column;
                if (k < result.Spans.size())
                {
                    const LineColumn end = result.Spans[k].EndPosition;
                    if (end.Line != finding.Position.Line)
                        out << ",endLine=" << end.Line;
                    out << ",endColumn=" << (end.Column > 1 ? end.Column - 1 : end.Column);
                }
            }
            const std::string title = finding.LeftAlone != nullptr
                                          ? "Address left alone by protect, readable at level " + std::to_string(level)
                                          : "Address readable at level " + std::to_string(level);
            out << ",title=" << EscapeProperty(title) << "::"
                << EscapeData(Named(finding) + " (level " + std::to_string(level) + ": " + LevelReads(finding.Level) +
                              "). protect: " + WhatProtectDoes(finding) + ". To do: " + WhatToDo(finding) + ".")
                << "\n";
        }
    }
};

} // namespace

std::unique_ptr<CheckPrinter> MakeGithubPrinter(std::size_t files)
{
    return std::make_unique<CheckGithub>(files);
}

} // namespace tarnwerk::cli
