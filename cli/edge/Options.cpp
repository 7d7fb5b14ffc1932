#include "cli/edge/Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <utility>

#ifndef TARNWERK_VERSION
#define TARNWERK_VERSION "0"
#endif

namespace tarnwerk::cli
{
namespace
{

constexpr const char* kPatternHelp =
    "An address is what harvesters match: [A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}, with Unicode letters "
    "and digits added to each class on UTF-8 pages, where the domain ends in a top-level domain of the Public "
    "Suffix List (Debian's publicsuffix, read at start through libpsl): logo@2x.png or pkg@1.2.3-beta.tgz is "
    "none.\n";

constexpr const char* kIgnoreHelp =
    "Opt-outs: check reports nothing inside an element marked data-tarnwerk-ignore (protect leaves it as "
    "written), nothing for an address matching an --ignore-address glob, and, from a .tarnwerkignore at the top "
    "of a folder given, nothing in the files its lines name (gitignore's syntax; protect leaves those files as "
    "written) and nothing for an address matching one of its address:PATTERN lines. Each such finding is counted "
    "as ignored in the JSON summary; --no-ignore shows them all.\n";

constexpr const char* kPathHelp =
    "Files (HTML, XML feeds and sitemaps, JSON, JavaScript, CSS, plain text), or folders walked for every file of "
    "a site; binary files are skipped";

// How a site that a generator built is protected and checked, and a CI step that fails the build
// while an address is readable.
constexpr const char* kRecipes =
    "Feeds (RSS, Atom) and sitemaps get references in text and attributes, the HTML in feed elements is protected "
    "as HTML and escaped as it was (CDATA stays CDATA), JSON strings get \\u0040; plain text, scripts and style "
    "sheets are left alone, and check names every address there.\n"
    "\n"
    "Recipes (build, protect, check; check exits 1 while an address is readable):\n"
    "  Hugo:    hugo && tarnwerk-cli protect --in-place public && tarnwerk-cli check public\n"
    "  Jekyll:  jekyll build && tarnwerk-cli protect --in-place _site && tarnwerk-cli check _site\n"
    "  MkDocs:  mkdocs build && tarnwerk-cli protect --in-place site && tarnwerk-cli check site\n"
    "  Sphinx:  set html_copy_source = False in conf.py (else _sources/*.txt publishes the sources), then\n"
    "           sphinx-build -M html docs build && tarnwerk-cli protect --in-place build/html &&\n"
    "           tarnwerk-cli check build/html\n"
    "  Pelican: pelican content -o output && tarnwerk-cli protect --in-place output && tarnwerk-cli check output\n"
    "  Eleventy: npx @11ty/eleventy && tarnwerk-cli protect --in-place _site && tarnwerk-cli check _site\n"
    "  CI step: tarnwerk-cli protect --in-place public && tarnwerk-cli check public\n"
    "           (exit 1 fails the job while an address is readable; check --level 4 lists what smarter\n"
    "           harvesters still read)\n"
    "  Where CI reads it: tarnwerk-cli check --format sarif public > tarnwerk.sarif (code scanning),\n"
    "           --format github (annotations of the run), --report tarnwerk-report.html (a page to look at)\n";

// check in CI: where its results go.
constexpr const char* kCheckRecipes =
    "In CI (exit 1 in every form while an address is readable):\n"
    "  code scanning:  tarnwerk-cli check --format sarif public > tarnwerk.sarif, then upload the file\n"
    "  annotations:    tarnwerk-cli check --format github public\n"
    "  a page to read: tarnwerk-cli check --report tarnwerk-report.html public (outside the site)\n"
    "  pre-commit:     the hook tarnwerk-check of .pre-commit-hooks.yaml, args: [public]\n";

constexpr const char* kFallbackHelp =
    "click: where the link leads a visitor without JavaScript, e.g. a contact page (default: nowhere, the "
    "fragment #tarnwerk-mail); no javascript:, vbscript: or data: URL, no address, %-escaped or not";
constexpr const char* kLabelHelp =
    "click: the link's text where it would be the address (default: E-Mail, its hyphen U+2011, where no line "
    "breaks; so too a hyphen inside a word of the label)";

// The click link's options as read, for encode or protect.
struct ClickRaw
{
    std::string fallback;
    std::string label;
    CLI::Option* fallbackOption = nullptr;
    CLI::Option* labelOption = nullptr;

    bool Given() const { return *fallbackOption || *labelOption; }
    ClickLinkOptions Options() const
    {
        ClickLinkOptions options;
        if (*fallbackOption)
            options.Fallback = fallback;
        if (*labelOption)
            options.Label = label;
        return options;
    }
};

// --jobs: a count of threads, said plainly when it is none (CLI11's own range names a bound of
// 300 digits).
const CLI::Validator kAtLeastOne(
    [](std::string& value) {
        unsigned long count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (error == std::errc() && end == value.data() + value.size() && count >= 1 && count <= 4096)
            return std::string();
        return "must be a whole number from 1 to 4096, not " + value;
    },
    "1..4096");

// An argument the parser took for an option although a file of that name exists: "-dash.html".
std::optional<std::string> FileTakenForOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--")
            break;
        if (argument.size() > 1 && argument[0] == '-' && access(argument.c_str(), F_OK) == 0)
            return argument;
    }
    return std::nullopt;
}

// What the options are read into before they become Options.
// encode --format's values, in the order the help gives them.
constexpr std::pair<const char*, EncodeFormat> kEncodeFormats[] = {
    {"mailto", EncodeFormat::Mailto}, {"unicode", EncodeFormat::Unicode}, {"link", EncodeFormat::Link},
    {"script", EncodeFormat::Script}, {"all", EncodeFormat::All},         {"click", EncodeFormat::Click}};

// check --format's values.
constexpr std::pair<const char*, OutputForm> kCheckFormats[] = {{"text", OutputForm::Text},
                                                                {"json", OutputForm::Json},
                                                                {"sarif", OutputForm::Sarif},
                                                                {"github", OutputForm::Github}};

// The names of a table of an option's values, for the option's check.
template <typename Value, std::size_t N>
std::vector<std::string> NamesOf(const std::pair<const char*, Value> (&table)[N])
{
    std::vector<std::string> names;
    for (const auto& [name, value] : table)
        names.emplace_back(name);
    return names;
}

// The value of a name the option's check let through (fallback for none).
template <typename Value, std::size_t N>
Value ValueNamed(const std::pair<const char*, Value> (&table)[N], const std::string& name, Value fallback)
{
    for (const auto& [known, value] : table)
        if (name == known)
            return value;
    return fallback;
}

struct Raw
{
    bool asJson = false;
    bool barePattern = false;
    std::string format = "all";
    std::string checkFormat = "text";
    CLI::Option* checkFormatOption = nullptr;
    std::string subject;
    std::string name;
    std::string charset = "utf-8";
    int level = 0;
    std::string shard;
    unsigned pageTimeout = 10;
    std::size_t memoryLimit = 0;
    CLI::Option* memoryLimitOption = nullptr;
    CLI::Option* subjectOption = nullptr;
    CLI::Option* nameOption = nullptr;
    ClickRaw encodeClick;
    ClickRaw protectClick;
    std::string method = "references";
    std::string decoderUrl;
    CLI::Option* decoderUrlOption = nullptr;
};

void AddClickOptions(CLI::App& command, ClickRaw& raw)
{
    raw.fallbackOption = command.add_option("--fallback", raw.fallback, kFallbackHelp);
    raw.labelOption = command.add_option("--label", raw.label, kLabelHelp);
}

CLI::App* AddEncode(CLI::App& app, Options& options, Raw& raw)
{
    CLI::App* encode =
        app.add_subcommand("encode", "Print the desktop program's outputs for one address, or a click link.");
    encode->add_option("ADDRESS", options.Encode.Address, "The e-mail address (UTF-8)")->required();
    raw.subjectOption = encode->add_option("--subject", raw.subject, "Subject of the mail");
    raw.nameOption = encode->add_option("--name", raw.name, "Link text (default: the address)");
    encode
        ->add_option("--format", raw.format,
                     "Which output: mailto, unicode, link, script, all (these four), or click: a click link, which "
                     "keeps the address out of the page until a person activates it (the page loads the decoder, "
                     "see tarnwerk-cli decoder)")
        ->check(CLI::IsMember(NamesOf(kEncodeFormats)))
        ->capture_default_str();
    AddClickOptions(*encode, raw.encodeClick);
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
                 "that finds it; file: address (level 5) for one that only running the page shows, (level 6) for one "
                 "that only pressing its elements shows.");
    check->add_option("PATH", options.Paths, kPathHelp)->required();
    check
        ->add_option("--level", raw.level,
                     "Harvesters up to this level: 0 raw source, 1 character references decoded (in JSON, "
                     "JavaScript and CSS their escapes), 2 mailto: %-escapes decoded, 3 text content (hidden "
                     "elements left out) and the addresses written out there (name [at] example [dot] org, "
                     "name AT example DOT org, (ät) and (punkt), zero-width characters and soft hyphens), 4 constants "
                     "of inline scripts (and of script files), 5 what the page "
                     "shows once it ran in headless Chromium, read by levels 0-3 (its DOM, text, attributes and "
                     "link URLs, shadow roots; HTML pages only; needs Chromium; one browser for the run, a tab per "
                     "job, about 50-150 ms a page in each tab), 6 that and what pressing every link, button and "
                     "element with a click handler shows (trusted input as a harvester driving a browser sends "
                     "it; navigations, new windows and mailto: hand-offs read, never followed)")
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
    check->add_flag("--allow-network", options.Check.AllowNetwork,
                    "Levels 5 and 6: let a page's requests outside its site's folder through (by default each is "
                    "refused and counted): the page then reaches the network and the servers of this machine");
    raw.memoryLimitOption =
        check->add_option("--memory-limit", raw.memoryLimit,
                          "Levels 5 and 6: MB a tab may take beyond an empty page's; a page over it is that page's "
                          "error (default: half the memory available shared by the --jobs tabs, 256 to 4096; 0: "
                          "no limit)");
    check->add_option("--shard", raw.shard,
                      "K/N: check only part K of N, the pages split by their path under their argument, the same "
                      "split on every machine; the N parts together are the whole run");
    check->add_flag("--bare-pattern", raw.barePattern,
                    "Every match of the pattern, whatever its top-level domain (to compare: logo@2x.png counts)");
    check
        ->add_option("--ignore-address", options.Check.IgnoreAddresses,
                     "A glob over the whole address (*, ?, [...], any case) whose findings are not reported, e.g. "
                     "'*@example.com'; may be given again")
        ->type_name("GLOB")
        ->allow_extra_args(false);
    check->add_flag("--no-ignore", options.Check.NoIgnore,
                    "Report everything: no .tarnwerkignore, no data-tarnwerk-ignore (the --ignore-address globs "
                    "still apply)");
    raw.checkFormatOption =
        check
            ->add_option("--format", raw.checkFormat,
                         "text: file:line:column: lines; json: one JSON document with a summary; sarif: SARIF 2.1.0 "
                         "for code scanning (a rule per level, each address a result with its region); github: "
                         "GitHub Actions annotations, ::error per address and ::notice per address protect leaves "
                         "alone")
            ->check(CLI::IsMember(NamesOf(kCheckFormats)))
            ->capture_default_str();
    check->add_flag("--json", raw.asJson, "The same as --format json");
    check->add_option("--report", options.Check.Report,
                      "Also write a report to look at into this HTML file (one page without outside resources: the "
                      "summary by level and kind, every address in its line, what protect does there and what to "
                      "do); write it outside the site, as it lists the addresses");
    check->add_option("--jobs", options.Threads, "Pages read at once (default: every core)")->check(kAtLeastOne);
    check->footer(std::string(kCheckRecipes) + "\n" + kPatternHelp + "\n" + kIgnoreHelp);
    return check;
}

CLI::App* AddProtect(CLI::App& app, Options& options, Raw& raw)
{
    CLI::App* protect = app.add_subcommand(
        "protect", "Rewrite pages, feeds and JSON so that no address is visible in their source: mailto: hrefs and "
                   "addresses in text as character references (with --method click, in pages: as click links), "
                   "addresses in attribute values as references, JSON data blocks with \\u0040; scripts, styles, "
                   "text areas, noscript, comments, <!--email_off--> ... <!--/email_off--> and what the parser and "
                   "current browsers read otherwise left alone, each address there said on stderr with check's "
                   "reason (under left_alone with --json).");
    ProtectSettings& settings = options.Protect;
    protect->add_option("PATH", options.Paths, kPathHelp)->required();
    CLI::Option* inPlaceOption = protect->add_flag("--in-place", settings.InPlace, "Replace each page (atomically)");
    CLI::Option* outOption = protect->add_option("--out", settings.OutDir,
                                                 "Write the whole site under this folder (every file, at its path "
                                                 "relative to its argument); it appears whole or not at all");
    inPlaceOption->excludes(outOption);
    protect->add_flag("--dry-run", settings.DryRun, "Print a unified diff and change nothing");
    protect->add_flag("--no-ignore", settings.NoIgnore,
                      "Protect also the files a folder's .tarnwerkignore names (elements marked "
                      "data-tarnwerk-ignore stay as written)");
    protect->add_flag("--json", raw.asJson, "One JSON document with a summary");
    protect->add_option("--jobs", options.Threads, "Pages done at once (default: every core)")->check(kAtLeastOne);
    protect
        ->add_option("--method", raw.method,
                     "references: as character references; click: mailto: links and addresses in text as click "
                     "links, each page that gains one loading the decoder from --decoder-url (references in code, "
                     "where no link can stand, and where the characters around an address continue it; several "
                     "links that show the label get names that tell them apart)")
        ->check(CLI::IsMember({"references", "click"}))
        ->capture_default_str();
    raw.decoderUrlOption = protect->add_option(
        "--decoder-url", raw.decoderUrl,
        "click: the decoder's URL as the pages load it, e.g. /tarnwerk-decode.js (tarnwerk-cli decoder prints the "
        "file); on another origin the script element gets its integrity; no data: or javascript: URL");
    AddClickOptions(*protect, raw.protectClick);
    protect->footer(std::string(kRecipes) + "\n" + kPatternHelp);
    return protect;
}

CLI::App* AddDecoder(CLI::App& app, Options& options)
{
    CLI::App* decoder = app.add_subcommand(
        "decoder", "Print the click links' decoder: one static script (under 1 KB, the same bytes on every run) to "
                   "serve from the site's own origin, e.g. as /tarnwerk-decode.js, loaded with <script "
                   "src=\"/tarnwerk-decode.js\" defer></script>.");
    decoder->add_flag("--integrity", options.Integrity,
                      "Print instead the value for the script element's integrity attribute (sha384-...)");
    return decoder;
}

} // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options)
{
    CLI::App app{"tarnwerk-cli: encodes e-mail addresses for web pages, checks pages as address harvesters read "
                 "them, protects whole pages, and prints the click links' decoder.\nExit status: 0 fine, 1 check "
                 "found an address or protect --dry-run would change a page, 2 usage or input error.",
                 "tarnwerk-cli"};
    app.set_version_flag("--version", std::string("tarnwerk-cli ") + TARNWERK_VERSION);
    app.require_subcommand(1);
    app.footer(kPatternHelp);
    options.Threads = std::max(1u, std::thread::hardware_concurrency());
    Raw raw;
    CLI::App* encode = AddEncode(app, options, raw);
    CLI::App* check = AddCheck(app, options, raw);
    CLI::App* protect = AddProtect(app, options, raw);
    CLI::App* decoder = AddDecoder(app, options);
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
        if (check->parsed() && raw.asJson && *raw.checkFormatOption && raw.checkFormat != "json")
            throw CLI::ValidationError("check", "--json is --format json; it goes with no other --format");
        if (encode->parsed() && raw.encodeClick.Given() && raw.format != "click")
            throw CLI::ValidationError("encode", "--fallback and --label go with --format click");
        if (protect->parsed() && raw.method == "click" && !*raw.decoderUrlOption)
            throw CLI::ValidationError("protect", "--method click needs --decoder-url URL, where the pages load the "
                                                  "decoder from");
        if (protect->parsed() && raw.method == "click" && raw.decoderUrl.empty())
            throw CLI::ValidationError("protect", "--decoder-url: empty");
        if (protect->parsed() && raw.method != "click" && (raw.protectClick.Given() || *raw.decoderUrlOption))
            throw CLI::ValidationError("protect", "--decoder-url, --fallback and --label go with --method click");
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
        if (const std::optional<std::string> file = FileTakenForOption(argc, argv))
        {
            std::cerr << "tarnwerk-cli: " << *file << " is read as an option; for the file of that name write -- "
                      << *file << " or ./" << *file << "\n";
            return kExitError;
        }
        std::cerr << "tarnwerk-cli: " << e.what() << " (see tarnwerk-cli --help)\n";
        return kExitError;
    }
    options.Which = encode->parsed()    ? Command::Encode
                    : check->parsed()   ? Command::Check
                    : decoder->parsed() ? Command::Decoder
                                        : Command::Protect;
    options.Form = raw.asJson ? OutputForm::Json : OutputForm::Text;
    if (check->parsed() && !raw.asJson)
        options.Form = ValueNamed(kCheckFormats, raw.checkFormat, OutputForm::Text);
    options.Check.Level = static_cast<Level>(raw.level);
    options.Check.Pattern = raw.barePattern ? AddressPattern::Bare : AddressPattern::RealDomains;
    options.Check.PageTimeout = std::chrono::seconds(raw.pageTimeout);
    if (*raw.memoryLimitOption)
        options.Check.MemoryLimitMb = raw.memoryLimit;
    if (*raw.subjectOption)
        options.Encode.Subject = raw.subject;
    if (*raw.nameOption)
        options.Encode.Name = raw.name;
    options.Encode.Charset = raw.charset == "windows-1252" ? OutputCharset::Windows1252 : OutputCharset::Utf8;
    options.Format = ValueNamed(kEncodeFormats, raw.format, EncodeFormat::All);
    if (encode->parsed() && options.Format == EncodeFormat::Click)
        options.Encode.Click = raw.encodeClick.Options();
    if (protect->parsed() && raw.method == "click")
        options.Protect.Click = ClickProtection{raw.decoderUrl, raw.protectClick.Options()};
    return std::nullopt;
}

} // namespace tarnwerk::cli
