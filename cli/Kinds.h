// The kinds of file a site is made of, each a room that says how its bytes are loaded, where a
// harvester finds addresses in them and how protect rewrites them: HTML pages, XML (feeds,
// sitemaps), JSON (search indexes), and plain text, scripts and style sheets, which protect leaves
// alone. The commands ask a file's kind and never look at which kind it is.
#pragma once

#include "cli/Check.h"
#include "cli/Page.h"
#include "cli/Protect.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// A finding with, where protect leaves that place alone on purpose, why and what to do instead.
struct KindFinding
{
    Finding Found;
    const char* LeftAlone = nullptr;
};

class FileKind
{
public:
    virtual ~FileKind() = default;
    // "html", "xml", "json", "javascript", "css" or "text".
    virtual const char* Name() const = 0;
    // Learns what reading the bytes needs (charset, lines); an error for a file that cannot be
    // read safely, which is then left alone.
    virtual std::optional<PageError> Load(std::string bytes, Page& page) const = 0;
    // Every address a harvester up to maxLevel finds, in the order of offsets, one per offset.
    virtual std::vector<KindFinding> Check(const Page& page, int maxLevel) const = 0;
    // The edits (sorted, apart) that leave no address visible at level 0 where the kind can
    // rewrite one without changing what its readers get; none for a protected file.
    virtual std::vector<Edit> Protect(const Page& page) const = 0;
};

// Whether a folder walk takes the file at path: every file but those whose name says they are
// pictures, fonts, archives or media. The content has the last word (KindOf).
bool WalkTakes(std::string_view path);

// The kind of the file at path with these bytes, by its name; null for a binary file (a NUL byte,
// or control bytes in what is not UTF-8, near the start), which no command reads.
const FileKind* KindOf(std::string_view path, std::string_view bytes);

// For the kinds' rooms: one address a level found, at an offset in the file's bytes.
struct Candidate
{
    std::uint32_t Offset = 0;
    std::string Address;
    int Level = 0;
    const char* LeftAlone = nullptr;
};

// Every address the pattern finds in text (offsets in the file's bytes), as found by level.
void CollectAddresses(const MappedText& text, bool unicode, int level, const char* leftAlone,
                      std::vector<Candidate>& out);

// The candidates as findings: in the order of offsets, one per offset with the lowest level that
// finds it, each with its line and column.
std::vector<KindFinding> SettleFindings(const Page& page, std::vector<Candidate> candidates);

// Fills page.LineStarts for page.Bytes: lines end at LF, CR LF or a lone CR.
void IndexLines(Page& page);

} // namespace tarnwerk::cli
