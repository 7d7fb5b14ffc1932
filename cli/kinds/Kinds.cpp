#include "cli/kinds/Kinds.h"

#include "cli/core/Text.h"
#include "cli/kinds/HtmlPage.h"
#include "cli/kinds/Json.h"
#include "cli/kinds/TextFiles.h"
#include "cli/kinds/Xml.h"

#include <algorithm>

namespace tarnwerk::cli
{
namespace
{

// The last extension of path, lower case, without its dot ("" for none).
std::string Extension(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return AsciiLower(name.substr(dot + 1));
}

bool OneOf(const std::string& word, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// As grep and git tell a binary file: by a NUL byte near the start, and, where the bytes are not
// UTF-8, by control characters no text holds (compressed data has both). A text that is not UTF-8
// is still text: a page in Windows-1252. A UTF-16 byte order mark marks a text whose kind refuses it.
// A page is read as a browser reads it, which skips a NUL byte: only the control characters tell.
bool LooksBinary(std::string_view bytes, bool page)
{
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return false;
    constexpr std::size_t kSniffBytes = 8192;
    std::string_view head = bytes.substr(0, kSniffBytes);
    if (!page && head.find('\0') != std::string_view::npos)
        return true;
    // A character cut at the end of the head is not a fault of the file.
    std::size_t cut = head.size();
    while (cut > 0 && head.size() - cut < 3 && (static_cast<unsigned char>(head[cut - 1]) & 0xC0) == 0x80)
        --cut;
    if (cut > 0 && head.size() < bytes.size() && static_cast<unsigned char>(head[cut - 1]) >= 0xC0)
        head = head.substr(0, cut - 1);
    if (IsValidUtf8(head))
        return false;
    return std::any_of(head.begin(), head.end(), [page](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != 0x1B &&
               !(page && byte == 0);
    });
}

} // namespace

bool WalkEnters(std::string_view folderName)
{
    return folderName != ".git" && folderName != ".hg" && folderName != ".svn";
}

bool WalkTakes(std::string_view path)
{
    return !OneOf(Extension(path), {"png", "jpg",  "jpeg",  "gif", "webp", "avif", "ico", "bmp", "tif",  "tiff",
                                    "psd", "woff", "woff2", "ttf", "otf",  "eot",  "gz",  "tgz", "bz2",  "xz",
                                    "zst", "zip",  "7z",    "rar", "tar",  "pdf",  "mp3", "mp4", "m4a",  "ogg",
                                    "oga", "ogv",  "webm",  "wav", "flac", "mov",  "avi", "mkv", "wasm", "pyc"});
}

bool NamedAsPage(std::string_view path)
{
    return OneOf(Extension(path), {"html", "htm"});
}

const FileKind* KindOf(std::string_view path, std::string_view bytes)
{
    if (LooksBinary(bytes, NamedAsPage(path)))
        return nullptr;
    const std::string extension = Extension(path);
    if (OneOf(extension, {"html", "htm"}))
        return &HtmlKind();
    if (OneOf(extension, {"xml", "rss", "atom", "rdf", "svg"}))
        return &XmlKind();
    if (OneOf(extension, {"json", "webmanifest"}))
        return &JsonKind();
    if (OneOf(extension, {"js", "mjs", "cjs"}))
        return &ScriptFileKind();
    if (extension == "css")
        return &StyleSheetKind();
    return &PlainTextKind();
}

} // namespace tarnwerk::cli
