// check --format sarif: one SARIF 2.1.0 log for code scanning. A rule per level (what its harvester
// reads and what to do), each address a result in its file (a URI relative to the working folder)
// with its region; an address only the browser shows has no region. Each result's fingerprint
// comes from the file's URI, the address, its level and how many times the same address at that
// level came before it in the file, so it stays the same across runs, machines and moved lines.
#include "cli/edge/FindingTexts.h"
#include "cli/edge/Printers.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#ifndef TARNWERK_VERSION
#define TARNWERK_VERSION "0"
#endif

namespace tarnwerk::cli
{
namespace
{

using nlohmann::json;

std::string RuleId(int level)
{
    return "address-level-" + std::to_string(level);
}

// The path as a URI reference: relative to the working folder where it lies below it, else a file:
// URI; every byte but unreserved characters and "/" percent-encoded.
std::string FileUri(const std::string& path, bool& relative)
{
    namespace fs = std::filesystem;
    fs::path normal = fs::path(path).lexically_normal();
    relative = normal.is_relative();
    if (!relative)
    {
        std::error_code failed;
        const fs::path here = fs::current_path(failed);
        const fs::path below = failed ? fs::path() : normal.lexically_relative(here);
        if (!below.empty() && *below.begin() != "..")
        {
            normal = below;
            relative = true;
        }
    }
    static const char* hex = "0123456789ABCDEF";
    std::string uri = relative ? "" : "file://";
    for (const char c : normal.generic_string())
    {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            uri.push_back(c);
        else
            uri += {'%', hex[byte >> 4], hex[byte & 15]};
    }
    return uri;
}

std::string Fingerprint(const std::string& uri, const Finding& finding, std::size_t ordinal)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&](const std::string& part) {
        for (const char c : part)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ 0u) * 1099511628211ull;
    };
    add(uri);
    add(finding.Address);
    add(std::to_string(Number(finding.Level)));
    add(std::to_string(ordinal));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Page texts need not be UTF-8 (a Windows-1252 page's bytes): such bytes become U+FFFD.
std::string Dump(const json& value, int indent = -1)
{
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// text with every line after its first indented by spaces more.
std::string Indented(const std::string& text, int spaces)
{
    std::string out;
    for (const char c : text)
    {
        out.push_back(c);
        if (c == '\n')
            out.append(static_cast<std::size_t>(spaces), ' ');
    }
    return out;
}

json Rules()
{
    json rules = json::array();
    for (int n = 0; n <= Number(Level::Highest); ++n)
    {
        const auto level = static_cast<Level>(n);
        const std::string reads = LevelReads(level);
        const std::string help = LevelHelp(level);
        rules.push_back(
            {{"id", RuleId(n)},
             {"name", LevelRuleName(level)},
             {"shortDescription",
              {{"text", "An address a harvester of level " + std::to_string(n) + " reads (" + reads + ")"}}},
             {"fullDescription",
              {{"text",
                "A harvester of level " + std::to_string(n) + " reads " + reads + ", and finds this address there."}}},
             {"help", {{"text", help}, {"markdown", help}}},
             {"defaultConfiguration", {{"level", "error"}}},
             {"properties", {{"tags", {"privacy", "e-mail-address"}}, {"precision", "very-high"}}}});
    }
    return rules;
}

class CheckSarif : public CheckPrinter
{
public:
    CheckSarif(std::size_t files, Level level) : CheckPrinter(files), level_(level) {}

    void Finish() override
    {
        progress_.Finish();
        Begin();
        json notifications = json::array();
        for (const std::string& error : errors_)
            notifications.push_back({{"level", "error"}, {"message", {{"text", error}}}});
        const json tool = {{"driver", {{"name", "tarnwerk-cli"}, {"version", TARNWERK_VERSION}, {"rules", Rules()}}}};
        const json invocations = {
            {{"executionSuccessful", errors_.empty()},
             {"toolExecutionNotifications", notifications},
             // What the opt-outs (data-tarnwerk-ignore, .tarnwerkignore, --ignore-address) left out.
             {"properties", {{"level", Number(level_)}, {"ignored", summary_.Ignored}}}}};
        std::cout << (any_ ? "\n      ],\n" : "],\n") << "      \"tool\": " << Indented(Dump(tool, 2), 6)
                  << ",\n      \"invocations\": " << Indented(Dump(invocations, 2), 6) << "\n    }\n  ]\n}\n"
                  << std::flush;
    }

private:
    void Show(const Input& input, const char*, Charset, const CheckResult& result) override
    {
        bool relative = true;
        const std::string uri = FileUri(input.Path, relative);
        std::map<std::pair<std::string, int>, std::size_t> seen;
        for (std::size_t k = 0; k < result.Findings.size(); ++k)
        {
            const Finding& finding = result.Findings[k];
            json location = {{"uri", uri}};
            if (relative)
                location["uriBaseId"] = "%SRCROOT%";
            json physical = {{"artifactLocation", location}};
            if (finding.Located && k < result.Spans.size())
            {
                const LineColumn end = result.Spans[k].EndPosition;
                physical["region"] = {{"startLine", finding.Position.Line},
                                      {"startColumn", finding.Position.Column},
                                      {"endLine", end.Line},
                                      {"endColumn", end.Column},
                                      {"byteOffset", finding.Offset},
                                      {"byteLength", result.Spans[k].End - finding.Offset}};
            }
            const std::size_t ordinal = seen[{finding.Address, Number(finding.Level)}]++;
            const std::string message = Named(finding) + " is read by a harvester of level " +
                                        std::to_string(Number(finding.Level)) + " (" + LevelReads(finding.Level) +
                                        "). protect: " + WhatProtectDoes(finding) + ". To do: " + WhatToDo(finding) +
                                        ".";
            json row = {{"ruleId", RuleId(Number(finding.Level))},
                        {"ruleIndex", Number(finding.Level)},
                        {"level", finding.LeftAlone != nullptr ? "note" : "error"},
                        {"message", {{"text", message}}},
                        {"locations", {{{"physicalLocation", physical}}}},
                        {"partialFingerprints", {{"tarnwerkAddress/v1", Fingerprint(uri, finding, ordinal)}}},
                        {"properties",
                         {{"address", finding.Address},
                          {"leftAlone", finding.LeftAlone == nullptr ? json(nullptr) : json(finding.LeftAlone)}}}};
            if (!finding.WrittenOut.empty())
                row["properties"]["writtenOut"] = finding.WrittenOut;
            // Each result is written as it comes, one a line: the log of a large site is never held whole.
            Begin();
            Out() << (any_ ? ",\n        " : "\n        ") << Dump(row);
            any_ = true;
        }
    }

    // The log's opening, up to its results, once.
    void Begin()
    {
        if (begun_)
            return;
        begun_ = true;
        Out() << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
                 "  \"runs\": [\n    {\n      \"columnKind\": \"unicodeCodePoints\",\n      \"results\": [";
    }

    Level level_;
    bool begun_ = false;
    bool any_ = false;
};

} // namespace

std::unique_ptr<CheckPrinter> MakeSarifPrinter(std::size_t files, Level level)
{
    return std::make_unique<CheckSarif>(files, level);
}

} // namespace tarnwerk::cli
