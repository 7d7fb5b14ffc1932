#include "cli/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <thread>

#ifndef TARNWERK_VERSION
// Stands in where the build defines no version. It has to be a string literal, as it is appended
// to a string.
#define TARNWERK_VERSION "0"
#endif

namespace tarnwerk::cli
{
namespace
{

// The doubled backslash prints as one. The general help, check and protect all end with this text.
constexpr const char* kPatternHelp =
    "An address is what harvesters match: [A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}, with Unicode letters "
    "and digits added to each class on UTF-8 pages.\n";

constexpr const char* kPathHelp = "Pages, or folders walked for *.html and *.htm";

// What the options are read into before they become Options.
struct Raw
{
    bool asJson = false;
    std::string subject;
    std::string name;
    std::string charset = "utf-8";
    int level = 0;
    std::string shard;
    unsigned pageTimeout = 10;
    CLI::Option* subjectOption = nullptr;
    CLI::Option* nameOption = nullptr;
};

CLI::App* AddEncode(CLI::App& app, Options& options, Raw& raw)
{
    CLI::App* encode = app.add_subcommand("encode", "Print the desktop program's outputs for one address.");
    encode->add_option("ADDRESS", options.Encode.Address, "The e-mail address (UTF-8)")->required();
    raw.subjectOption = encode->add_option("--subject", raw.subject, "Subject of the mail");
    raw.nameOption = encode->add_option("--name", raw.name, "Link text (default: the address)");
    encode->add_option("--format", options.Format, "Which output: mailto, unicode, link, script or all")
        ->check(CLI::IsMember({"mailto", "unicode", "link", "script", "all"}))
        ->capture_default_str();
    encode
        ->add_option(
            "--charset", raw.charset,
            "utf-8: one reference per code point, the script in UTF-8; windows-1252: the desktop program's bytes")
        ->check(CLI::IsMember({"utf-8", "windows-1252"}))
        ->capture_default_str();
    encode->add_flag("--json", raw.asJson, "One JSON document");
    return encode;
}

CLI::App* AddCheck(CLI::App& app, Options& options, Raw& raw)
{
    CLI::App* check = app.add_subcommand(
        "check", "List every address a harvester finds: file:line:column: address (level), level being the first "
                 "that finds it; file: address (level 5) for one that only running the page shows.");
    check->add_option("PATH", options.Paths, kPathHelp)->required();
    check
        ->add_option("--level", raw.level,
                     "Harvesters up to this level: 0 raw source, 1 character references decoded, 2 mailto: "
                     "%-escapes decoded, 3 text content (hidden elements left out), 4 constants of inline scripts, "
                     "5 what the page shows once it ran in headless Chromium, read by levels 0-3 (its DOM, text, "
                     "attributes and link URLs; needs Chromium; one browser for the run, a tab per job, about "
                     "50-150 ms a page in each tab)")
        ->check(CLI::Range(0, Number(Level::Highest)))
        ->capture_default_str();
    check->add_option("--browser", options.Check.BrowserName,
                      "Level 5: the browser to run (default: the first of chromium, chromium-browser, google-chrome "
                      "on the PATH)");
    check
        ->add_option("--page-timeout", raw.pageTimeout,
                     "Level 5: seconds a page may take (loading, its timers on 3 s of virtual time, reading) before "
                     "it counts as not settling, an error of that page")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    check->add_option("--shard", raw.shard,
                      "K/N: check only part K of N, the pages split by their path under their argument, the same "
                      "split on every machine; the N parts together are the whole run");
    check->add_flag("--json", raw.asJson, "One JSON document with a summary");
    check->add_option("--jobs", options.Threads, "Pages read at once (default: every core)")
        ->check(CLI::PositiveNumber);
    check->footer(kPatternHelp);
    return check;
}

CLI::App* AddProtect(CLI::App& app, Options& options, Raw& raw)
{
    CLI::App* protect = app.add_subcommand(
        "protect", "Rewrite pages so that no address is visible in their source: mailto: hrefs and addresses in "
                   "text as character references; scripts, styles, text areas, noscript, comments, other "
                   "attributes, <!--email_off--> ... <!--/email_off--> and what the parser and current browsers "
                   "read otherwise left alone.");
    ProtectSettings& settings = options.Protect;
    protect->add_option("PATH", options.Paths, kPathHelp)->required();
    CLI::Option* inPlaceOption = protect->add_flag("--in-place", settings.InPlace, "Replace each page (atomically)");
    CLI::Option* outOption = protect->add_option(
        "--out", settings.OutDir, "Write every page under this folder, at its path relative to its argument");
    inPlaceOption->excludes(outOption);
    protect->add_flag("--dry-run", settings.DryRun, "Print a unified diff and change nothing");
    protect->add_flag("--json", raw.asJson, "One JSON document with a summary");
    protect->add_option("--jobs", options.Threads, "Pages done at once (default: every core)")
        ->check(CLI::PositiveNumber);
    return protect;
}

} // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options)
{
    CLI::App app{"tarnwerk-cli: encodes e-mail addresses for web pages, checks pages as address harvesters read "
                 "them, and protects whole pages.\nExit status: 0 fine, 1 check found an address or protect "
                 "--dry-run would change a page, 2 usage or input error.",
                 "tarnwerk-cli"};
    app.set_version_flag("--version", std::string("tarnwerk-cli ") + TARNWERK_VERSION);
    app.require_subcommand(1);
    app.footer(kPatternHelp);
    options.Threads = std::max(1u, std::thread::hardware_concurrency());
    Raw raw;
    CLI::App* encode = AddEncode(app, options, raw);
    CLI::App* check = AddCheck(app, options, raw);
    CLI::App* protect = AddProtect(app, options, raw);
    try
    {
        app.parse(argc, argv);
        const ProtectSettings& settings = options.Protect;
        if (protect->parsed() && !settings.DryRun && !settings.InPlace && settings.OutDir.empty())
            throw CLI::ValidationError("protect", "give --in-place or --out DIR (or --dry-run)");
        if (!raw.shard.empty())
        {
            if (const std::optional<std::string> wrong = ParseShard(raw.shard, options.Check.Part))
                throw CLI::ValidationError(*wrong);
        }
    }
    catch (const CLI::CallForHelp& e)
    {
        return app.exit(e);
    }
    catch (const CLI::CallForVersion& e)
    {
        return app.exit(e);
    }
    catch (const CLI::ParseError& e)
    {
        if (e.get_exit_code() == 0)
            return app.exit(e);
        std::cerr << "tarnwerk-cli: " << e.what() << " (see tarnwerk-cli --help)\n";
        return kExitError;
    }
    options.Which = encode->parsed() ? Command::Encode : check->parsed() ? Command::Check : Command::Protect;
    options.Form = raw.asJson ? OutputForm::Json : OutputForm::Text;
    options.Check.Level = static_cast<Level>(raw.level);
    options.Check.PageTimeout = std::chrono::seconds(raw.pageTimeout);
    if (*raw.subjectOption)
        options.Encode.Subject = raw.subject;
    if (*raw.nameOption)
        options.Encode.Name = raw.name;
    options.Encode.Charset = raw.charset == "windows-1252" ? OutputCharset::Windows1252 : OutputCharset::Utf8;
    return std::nullopt;
}

} // namespace tarnwerk::cli
