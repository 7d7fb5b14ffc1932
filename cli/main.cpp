// tarnwerk-cli: the engine for whole pages. The commands' work is done by pure functions over
// bytes (Check, Protect, EncodeCommand); this file is the edge: arguments, files, atomic
// replacement, progress, the worker threads and the output.
#include "cli/Check.h"
#include "cli/EncodeCommand.h"
#include "cli/Page.h"
#include "cli/Protect.h"

#include <CLI/CLI.hpp>
#include <dtl/dtl.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef TARNWERK_VERSION
#define TARNWERK_VERSION "0"
#endif

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tarnwerk::cli;

namespace
{

constexpr int kExitFine = 0;
constexpr int kExitFound = 1;
constexpr int kExitError = 2;

constexpr const char* kPatternHelp =
    "An address is what harvesters match: [A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}, with Unicode letters "
    "and digits added to each class on UTF-8 pages.\n";

// Plain strings: a site has thousands of pages, and a path object keeps each component apart.
struct Input
{
    std::string Path;     // as given or found
    std::string Relative; // under the argument it came from
};

// Files as given, folders walked for *.html and *.htm; each folder's pages in name order.
bool CollectInputs(const std::vector<std::string>& arguments, std::vector<Input>& inputs)
{
    bool ok = true;
    for (const std::string& argument : arguments)
    {
        std::error_code error;
        const fs::path root(argument);
        const fs::file_status status = fs::status(root, error);
        if (error || !fs::exists(status))
        {
            std::cerr << argument << ": no such file or folder\n";
            ok = false;
            continue;
        }
        if (!fs::is_directory(status))
        {
            inputs.push_back({root.string(), root.filename().string()});
            continue;
        }
        std::vector<Input> found;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
        {
            if (!it->is_regular_file(error))
                continue;
            std::string extension = it->path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == ".html" || extension == ".htm")
                found.push_back({it->path().string(), it->path().lexically_relative(root).string()});
        }
        if (error)
        {
            std::cerr << argument << ": " << error.message() << "\n";
            ok = false;
        }
        std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.Path < b.Path; });
        inputs.insert(inputs.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return ok;
}

bool ReadFile(const fs::path& path, std::string& bytes, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
    {
        error = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // One read into a string of the file's size; a file that grows meanwhile is read to its end.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    while (true)
    {
        if (have == bytes.size())
            bytes.resize(bytes.size() + 65536);
        const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    close(fd);
    return true;
}

// Writes beside the target and renames over it, so a reader sees the old page or the new one,
// never half of one. keepModeOf: the file whose permissions the new one takes (the page itself).
bool WriteAtomically(const fs::path& target, const std::string& bytes, const fs::path* keepModeOf, std::string& error)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = (folder / ("." + target.filename().string() + ".tarnwerk-XXXXXX")).string();
    const int fd = mkstemp(name.data());
    if (fd < 0)
    {
        error = std::string("cannot write beside it: ") + std::strerror(errno);
        return false;
    }
    mode_t mode = 0;
    struct stat info;
    if (keepModeOf != nullptr && stat(keepModeOf->c_str(), &info) == 0)
    {
        mode = info.st_mode & 07777;
    }
    else
    {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    for (std::size_t written = 0; ok && written < bytes.size();)
    {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    const int savedErrno = errno;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(name.c_str(), target.c_str()) == 0)
        return true;
    error = std::strerror(ok ? errno : savedErrno);
    unlink(name.c_str());
    return false;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string UnifiedDiff(const std::string& label, const std::string& before, const std::string& after)
{
    dtl::Diff<std::string, std::vector<std::string>> diff(SplitLines(before), SplitLines(after));
    diff.compose();
    diff.composeUnifiedHunks();
    std::ostringstream out;
    // As version control writes them: a/ and b/ before the path, without a leading slash of its own.
    const std::string path =
        label.substr(label.find_first_not_of('/') == std::string::npos ? 0 : label.find_first_not_of('/'));
    out << "--- a/" << path << "\n+++ b/" << path << "\n";
    diff.printUnifiedFormat(out);
    return out.str();
}

// Runs work(i) for every i below count on the given number of threads and hands each result to
// emit(i) in index order as soon as it and all before it are done, so the output never depends on
// the scheduling.
template <typename Result>
void RunInOrder(std::size_t count, unsigned threads, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&)>& emit)
{
    if (threads <= 1 || count <= 1)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            Result result = work(i);
            emit(i, result);
        }
        return;
    }
    std::vector<std::optional<Result>> results(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++)
        {
            Result result = work(i);
            std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(result);
            ready.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads && t < count; ++t)
        pool.emplace_back(worker);
    // This thread only writes the output, so it never holds up the workers with a page of its own.
    for (std::size_t i = 0; i < count; ++i)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return results[i].has_value(); });
        Result result = std::move(*results[i]);
        results[i].reset();
        lock.unlock();
        emit(i, result);
    }
    for (std::thread& thread : pool)
        thread.join();
}

class Progress
{
public:
    Progress(std::size_t total) : total_(total), shown_(total > 1 && isatty(STDERR_FILENO)) {}
    void Step(std::size_t done, const std::string& path)
    {
        if (shown_)
            std::cerr << "\r\033[K[" << done << "/" << total_ << "] " << path << std::flush;
    }
    void Finish()
    {
        if (shown_)
            std::cerr << "\r\033[K" << std::flush;
    }

private:
    std::size_t total_;
    bool shown_;
};

std::string Where(const Input& input, const std::optional<PageError>& error, const Page& page)
{
    std::string where = input.Path;
    if (error && error->HasOffset && !page.LineStarts.empty())
    {
        const LineColumn position = Locate(page, error->Offset);
        where += ":" + std::to_string(position.Line) + ":" + std::to_string(position.Column);
    }
    return where;
}

// Reads one page and learns its charset; on failure, the message naming the file (and, where the
// page could not be read, its line and column).
std::optional<std::string> ReadPage(const Input& input, Page& page)
{
    std::string bytes;
    std::string error;
    if (!ReadFile(input.Path, bytes, error))
        return input.Path + ": " + error;
    if (const std::optional<PageError> pageError = LoadPage(std::move(bytes), page))
        return Where(input, pageError, page) + ": " + pageError->Message;
    return std::nullopt;
}

// A page that could not be read or written: said on stderr and listed among the JSON errors; any
// error there fails the run.
void ReportPageError(const std::string& message, Progress& progress, json& errors)
{
    progress.Finish();
    std::cerr << message << "\n";
    errors.push_back(message);
}

// ---- check

struct CheckResult
{
    std::optional<std::string> Error;
    Charset PageCharset = Charset::Utf8;
    std::vector<Finding> Findings;
};

int RunCheck(const std::vector<std::string>& paths, int level, bool asJson, unsigned threads)
{
    std::vector<Input> inputs;
    const bool collected = CollectInputs(paths, inputs);
    Progress progress(inputs.size());
    json files = json::array();
    json errors = json::array();
    std::size_t findingCount = 0;
    std::size_t leftAlone = 0;
    std::size_t filesWithFindings = 0;
    RunInOrder<CheckResult>(
        inputs.size(), threads,
        [&](std::size_t i) {
            CheckResult result;
            Page page;
            if ((result.Error = ReadPage(inputs[i], page)))
                return result;
            result.PageCharset = page.PageCharset;
            result.Findings = CheckPage(page, level);
            return result;
        },
        [&](std::size_t i, CheckResult& result) {
            progress.Step(i + 1, inputs[i].Path);
            const std::string& path = inputs[i].Path;
            if (result.Error)
            {
                ReportPageError(*result.Error, progress, errors);
                return;
            }
            findingCount += result.Findings.size();
            filesWithFindings += result.Findings.empty() ? 0 : 1;
            json list = json::array();
            for (const Finding& finding : result.Findings)
            {
                const char* reason = LeftAloneReason(finding.Where);
                leftAlone += reason != nullptr;
                if (asJson)
                {
                    list.push_back({{"line", finding.Position.Line},
                                    {"column", finding.Position.Column},
                                    {"offset", finding.Offset},
                                    {"address", finding.Address},
                                    {"level", finding.Level},
                                    {"left_alone", reason == nullptr ? json(nullptr) : json(reason)}});
                    continue;
                }
                progress.Finish();
                std::cout << path << ":" << finding.Position.Line << ":" << finding.Position.Column << ": "
                          << finding.Address << " (level " << finding.Level << ")";
                if (reason != nullptr)
                    std::cout << " left alone by protect: " << reason;
                std::cout << "\n";
            }
            if (asJson)
                files.push_back({{"path", path}, {"charset", CharsetName(result.PageCharset)}, {"findings", list}});
        });
    progress.Finish();
    if (asJson)
    {
        const json document = {{"command", "check"},
                               {"level", level},
                               {"files", files},
                               {"errors", errors},
                               {"summary",
                                {{"files", inputs.size()},
                                 {"files_with_findings", filesWithFindings},
                                 {"findings", findingCount},
                                 {"left_alone", leftAlone},
                                 {"errors", errors.size()}}}};
        std::cout << document.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    }
    std::cout << std::flush;
    if (!collected || !errors.empty())
        return kExitError;
    return findingCount > 0 ? kExitFound : kExitFine;
}

// ---- protect

struct ProtectResult
{
    std::optional<std::string> Error;
    Charset PageCharset = Charset::Utf8;
    std::size_t Changes = 0;
    std::vector<Edit> Edits; // kept for --json only
    std::vector<LineColumn> Positions;
    std::string Diff;
    std::string WrittenTo;
};

int RunProtect(const std::vector<std::string>& paths, bool inPlace, const std::string& outDir, bool dryRun, bool asJson,
               unsigned threads)
{
    std::vector<Input> inputs;
    const bool collected = CollectInputs(paths, inputs);
    Progress progress(inputs.size());
    json files = json::array();
    json errors = json::array();
    std::size_t changedFiles = 0;
    std::size_t changeCount = 0;
    RunInOrder<ProtectResult>(
        inputs.size(), threads,
        [&](std::size_t i) {
            ProtectResult result;
            const Input& input = inputs[i];
            Page page;
            if ((result.Error = ReadPage(input, page)))
                return result;
            result.PageCharset = page.PageCharset;
            std::vector<Edit> edits = PlanProtection(page);
            result.Changes = edits.size();
            const std::string protectedBytes = ApplyEdits(page.Bytes, edits);
            if (asJson)
            {
                Locator locator(page);
                for (const Edit& edit : edits)
                    result.Positions.push_back(locator.At(edit.Begin));
                result.Edits = std::move(edits);
            }
            if (dryRun)
            {
                if (result.Changes > 0)
                    result.Diff = UnifiedDiff(input.Path, page.Bytes, protectedBytes);
                return result;
            }
            fs::path target(input.Path);
            if (!inPlace)
            {
                target = fs::path(outDir) / input.Relative;
                std::error_code made;
                fs::create_directories(target.parent_path(), made);
                if (made)
                {
                    result.Error = target.string() + ": " + made.message();
                    return result;
                }
            }
            else if (result.Changes == 0)
            {
                return result; // nothing to write: the page stays as it is, date included
            }
            const fs::path source(input.Path);
            std::string error;
            if (!WriteAtomically(target, protectedBytes, inPlace ? &source : nullptr, error))
            {
                result.Error = target.string() + ": " + error + "; the page is unchanged";
                return result;
            }
            result.WrittenTo = target.string();
            return result;
        },
        [&](std::size_t i, ProtectResult& result) {
            progress.Step(i + 1, inputs[i].Path);
            const std::string& path = inputs[i].Path;
            if (result.Error)
            {
                ReportPageError(*result.Error, progress, errors);
                return;
            }
            changedFiles += result.Changes == 0 ? 0 : 1;
            changeCount += result.Changes;
            if (asJson)
            {
                json edits = json::array();
                for (std::size_t k = 0; k < result.Edits.size(); ++k)
                    edits.push_back({{"line", result.Positions[k].Line},
                                     {"column", result.Positions[k].Column},
                                     {"offset", result.Edits[k].Begin},
                                     {"length", result.Edits[k].End - result.Edits[k].Begin},
                                     {"replacement", result.Edits[k].Replacement}});
                json file = {{"path", path}, {"charset", CharsetName(result.PageCharset)}, {"changes", edits}};
                if (dryRun)
                    file["diff"] = result.Diff;
                else
                    file["written"] = result.WrittenTo.empty() ? json(nullptr) : json(result.WrittenTo);
                files.push_back(std::move(file));
                return;
            }
            progress.Finish();
            if (dryRun)
                std::cout << result.Diff;
            else if (result.Changes > 0)
                std::cout << path << ": " << result.Changes << (result.Changes == 1 ? " change" : " changes")
                          << (inPlace ? "" : " -> " + result.WrittenTo) << "\n";
        });
    progress.Finish();
    if (asJson)
    {
        const json document = {{"command", "protect"},
                               {"dry_run", dryRun},
                               {"files", files},
                               {"errors", errors},
                               {"summary",
                                {{"files", inputs.size()},
                                 {"files_changed", changedFiles},
                                 {"changes", changeCount},
                                 {"errors", errors.size()}}}};
        std::cout << document.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    }
    std::cout << std::flush;
    if (!collected || !errors.empty())
        return kExitError;
    return dryRun && changedFiles > 0 ? kExitFound : kExitFine;
}

// ---- encode

int RunEncode(EncodeArguments arguments, const std::string& format, bool asJson)
{
    arguments.WantReferences = format != "script";
    const EncodeOutcome outcome = EncodeArgumentsToOutputs(arguments);
    if (outcome.Error)
    {
        std::cerr << "tarnwerk-cli encode: " << *outcome.Error << "\n";
        return kExitError;
    }
    const EncodeOutputs& out = outcome.Outputs;
    std::string script;
    for (const std::string& line : out.ScriptLines)
        script += line + "\n";
    if (asJson)
    {
        const bool windows1252 = arguments.Charset == OutputCharset::Windows1252;
        const auto text = [&](const std::string& bytes) { return windows1252 ? Windows1252BytesToUtf8(bytes) : bytes; };
        json document = {{"command", "encode"}, {"charset", windows1252 ? "windows-1252" : "utf-8"}};
        if (format == "all" || format == "mailto")
            document["mailto"] = {{"text", out.MailtoText}, {"plain", text(out.MailtoPlain)}};
        if (format == "all" || format == "unicode")
            document["unicode"] = {{"text", out.UnicodeText}, {"plain", text(out.UnicodePlain)}};
        if (format == "all" || format == "link")
            document["link"] = {{"text", out.LinkText}, {"plain", text(out.LinkPlain)}};
        if (format == "all" || format == "script")
        {
            json lines = json::array();
            for (const std::string& line : out.ScriptLines)
                lines.push_back(text(line));
            document["script"] = lines;
        }
        std::cout << document.dump(2) << "\n";
        return kExitFine;
    }
    if (format == "mailto")
        std::cout << out.MailtoText << "\n";
    else if (format == "unicode")
        std::cout << out.UnicodeText << "\n";
    else if (format == "link")
        std::cout << out.LinkText << "\n";
    else if (format == "script")
        std::cout << script;
    else
        std::cout << "mailto:  " << out.MailtoText << "\n"
                  << "unicode: " << out.UnicodeText << "\n"
                  << "link:    " << out.LinkText << "\n"
                  << "script:\n"
                  << script;
    return kExitFine;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"tarnwerk-cli: encodes e-mail addresses for web pages, checks pages as address harvesters read "
                 "them, and protects whole pages.\nExit status: 0 fine, 1 check found an address or protect "
                 "--dry-run would change a page, 2 usage or input error.",
                 "tarnwerk-cli"};
    app.set_version_flag("--version", std::string("tarnwerk-cli ") + TARNWERK_VERSION);
    app.require_subcommand(1);
    app.footer(kPatternHelp);

    bool asJson = false;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());

    CLI::App* encode = app.add_subcommand("encode", "Print the desktop program's outputs for one address.");
    EncodeArguments encodeArguments;
    std::string subject;
    std::string name;
    std::string format = "all";
    std::string charset = "utf-8";
    encode->add_option("ADDRESS", encodeArguments.Address, "The e-mail address (UTF-8)")->required();
    CLI::Option* subjectOption = encode->add_option("--subject", subject, "Subject of the mail");
    CLI::Option* nameOption = encode->add_option("--name", name, "Link text (default: the address)");
    encode->add_option("--format", format, "Which output: mailto, unicode, link, script or all")
        ->check(CLI::IsMember({"mailto", "unicode", "link", "script", "all"}))
        ->capture_default_str();
    encode
        ->add_option(
            "--charset", charset,
            "utf-8: one reference per code point, the script in UTF-8; windows-1252: the desktop program's bytes")
        ->check(CLI::IsMember({"utf-8", "windows-1252"}))
        ->capture_default_str();
    encode->add_flag("--json", asJson, "One JSON document");

    CLI::App* check = app.add_subcommand(
        "check", "List every address a harvester finds: file:line:column: address (level), level being the first "
                 "that finds it.");
    std::vector<std::string> checkPaths;
    int level = 0;
    check->add_option("PATH", checkPaths, "Pages, or folders walked for *.html and *.htm")->required();
    check
        ->add_option("--level", level,
                     "Harvesters up to this level: 0 raw source, 1 character references decoded, 2 mailto: "
                     "%-escapes decoded, 3 text content (hidden elements left out), 4 constants of inline scripts")
        ->check(CLI::Range(0, kHighestLevel))
        ->capture_default_str();
    check->add_flag("--json", asJson, "One JSON document with a summary");
    check->add_option("--jobs", threads, "Pages read at once (default: every core)")->check(CLI::PositiveNumber);
    check->footer(kPatternHelp);

    CLI::App* protect = app.add_subcommand(
        "protect", "Rewrite pages so that no address is visible in their source: mailto: hrefs and addresses in "
                   "text as character references; scripts, styles, text areas, comments, other attributes and "
                   "<!--email_off--> ... <!--/email_off--> left alone.");
    std::vector<std::string> protectPaths;
    bool inPlace = false;
    std::string outDir;
    bool dryRun = false;
    protect->add_option("PATH", protectPaths, "Pages, or folders walked for *.html and *.htm")->required();
    CLI::Option* inPlaceOption = protect->add_flag("--in-place", inPlace, "Replace each page (atomically)");
    CLI::Option* outOption = protect->add_option(
        "--out", outDir, "Write every page under this folder, at its path relative to its argument");
    inPlaceOption->excludes(outOption);
    protect->add_flag("--dry-run", dryRun, "Print a unified diff and change nothing");
    protect->add_flag("--json", asJson, "One JSON document with a summary");
    protect->add_option("--jobs", threads, "Pages done at once (default: every core)")->check(CLI::PositiveNumber);

    try
    {
        app.parse(argc, argv);
        if (protect->parsed() && !dryRun && !inPlace && outDir.empty())
            throw CLI::ValidationError("protect", "give --in-place or --out DIR (or --dry-run)");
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

    if (encode->parsed())
    {
        if (*subjectOption)
            encodeArguments.Subject = subject;
        if (*nameOption)
            encodeArguments.Name = name;
        encodeArguments.Charset = charset == "windows-1252" ? OutputCharset::Windows1252 : OutputCharset::Utf8;
        return RunEncode(encodeArguments, format, asJson);
    }
    if (check->parsed())
        return RunCheck(checkPaths, level, asJson, threads);
    return RunProtect(protectPaths, inPlace, outDir, dryRun, asJson, threads);
}
