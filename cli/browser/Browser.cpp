#include "cli/browser/Browser.h"

#include "cli/browser/Processes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tarnwerk::cli
{

// ---- finding and starting (the browser of a run, the Browser class, is in Tabs.cpp)

BrowserProgram FindBrowser(const std::string& requested, const std::string& searchPath)
{
    const auto search = [&](const std::string& name) -> std::string {
        if (name.find('/') != std::string::npos)
            return IsExecutableFile(name) ? name : std::string();
        std::size_t start = 0;
        while (start <= searchPath.size())
        {
            std::size_t end = searchPath.find(':', start);
            if (end == std::string::npos)
                end = searchPath.size();
            // An empty entry of PATH is the working folder, as the shell reads it.
            const std::string folder = end == start ? "." : searchPath.substr(start, end - start);
            const std::string candidate = folder + "/" + name;
            if (IsExecutableFile(candidate))
                return candidate;
            start = end + 1;
        }
        return {};
    };
    BrowserProgram program;
    if (!requested.empty())
    {
        program.Path = search(requested);
        if (program.Path.empty())
            program.Error = BrowserError{BrowserFault::NotFound, "--browser " + requested +
                                                                     (requested.find('/') != std::string::npos
                                                                          ? ": not an executable file"
                                                                          : ": no program of that name on the PATH")};
        return program;
    }
    std::string looked;
    for (const char* name : kBrowserNames)
    {
        program.Path = search(name);
        if (!program.Path.empty())
            return program;
        looked += looked.empty() ? name : std::string(", ") + name;
    }
    program.Error = BrowserError{BrowserFault::NotFound,
                                 "no browser found for level 5: looked for " + looked +
                                     " on the PATH; name one with --browser PATH (Debian's package is chromium)"};
    return program;
}

std::vector<std::string> BrowserArguments(const std::string& program, const std::string& profile, bool asRoot,
                                          bool allowNetwork)
{
    std::vector<std::string> arguments = {program,
#include "ChromiumFlags.inc"
                                          "--user-data-dir=" + profile, "--remote-debugging-pipe"};
    if (!allowNetwork)
        arguments.push_back("--host-resolver-rules=MAP * ~NOTFOUND");
    if (asRoot)
        arguments.push_back("--no-sandbox");
    arguments.push_back("about:blank");
    return arguments;
}

bool InsideFolder(const std::string& url, const std::string& root)
{
    constexpr std::string_view kScheme = "file://";
    if (url.rfind(kScheme, 0) != 0 || root.empty())
        return false;
    const std::string_view rest = std::string_view(url).substr(kScheme.size());
    const std::string_view encoded = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i)
    {
        if (encoded[i] == '%' && i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))
        {
            path.push_back(static_cast<char>(std::stoi(std::string(encoded.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        }
        else
            path.push_back(encoded[i]);
    }
    // "." and ".." resolved as the file system would (the browser has done so already).
    if (path.find('\0') != std::string::npos)
        return false;
    const std::string normal = fs::path(path).lexically_normal().string();
    const std::string folder = root.back() == '/' ? root : root + "/";
    return normal.rfind(folder, 0) == 0 && normal.size() > folder.size();
}

std::size_t DefaultMemoryLimitMb(unsigned tabs)
{
    std::size_t availableKb = 0;
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("MemAvailable:", 0) == 0)
            availableKb = static_cast<std::size_t>(std::strtoull(line.c_str() + 13, nullptr, 10));
    const std::size_t share = availableKb / 1024 / 2 / std::max(1u, tabs);
    return std::clamp<std::size_t>(share, 256, 4096);
}

std::string FileUrl(const std::string& absolutePath)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolutePath)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
        {
            url.push_back(c);
            continue;
        }
        url.push_back('%');
        url.push_back(kHex[byte >> 4]);
        url.push_back(kHex[byte & 15]);
    }
    return url;
}

} // namespace tarnwerk::cli
