// The kinds of file a site is made of, each a room that says how its bytes are loaded, where a
// harvester finds addresses in them and how protect rewrites them: HTML pages, XML (feeds,
// sitemaps), JSON (search indexes), and plain text, scripts and style sheets, which protect leaves
// alone. The commands ask a file's kind and never look at which kind it is.
#pragma once

#include "cli/Check.h"
#include "cli/Page.h"
#include "cli/Protect.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

class FileKind
{
public:
    virtual ~FileKind() = default;
    // "html", "xml", "json", "javascript", "css" or "text".
    virtual const char* Name() const = 0;
    // Whether a browser runs the file as a page, so that level 5 reads what it shows.
    virtual bool RunsAsPage() const { return false; }
    // Learns what reading the bytes needs (charset, lines); an error (with the offset it applies
    // to, where there is one) for a file that cannot be read safely, which is then left alone.
    // parsed: the HTML parse made on the way, if any (see LoadPage).
    virtual Status Load(std::string bytes, Page& page, std::unique_ptr<const ParsedHtml>& parsed) const = 0;
    // Every address a harvester up to maxLevel finds, in the order of offsets, one per offset,
    // each with why protect leaves it alone where it does. parse: of page.Text() as HTML, made
    // when asked for.
    virtual std::vector<Finding> Check(const Page& page, PageParse& parse, Level maxLevel) const = 0;
    // The edits (sorted, apart) that leave no address visible at level 0 where the kind can
    // rewrite one without changing what its readers get; none for a protected file.
    virtual Protection Protect(const Page& page, PageParse& parse) const = 0;
};

// Whether a folder walk goes into a folder of this name: not into version control's own (.git,
// .hg, .svn), whose history holds every author's address and is never published.
bool WalkEnters(std::string_view folderName);

// Whether a folder walk takes the file at path: every file but those whose name says they are
// pictures, fonts, archives or media. The content has the last word (KindOf).
bool WalkTakes(std::string_view path);

// The kind of the file at path with these bytes, by its name; null for a binary file (a NUL byte,
// or control bytes in what is not UTF-8, near the start), which no command reads.
const FileKind* KindOf(std::string_view path, std::string_view bytes);

// For the kinds' rooms: an address a level found at an offset of the file's bytes, not yet located.
Finding FoundAt(std::uint32_t offset, std::string address, Level level, const char* leftAlone);

// Every address the pattern finds in text (offsets in the file's bytes), as found by level.
void CollectAddresses(const MappedText& text, bool unicode, Level level, const char* leftAlone,
                      std::vector<Finding>& out);

// The same in raw bytes, byte i standing at base + i: level 0 reads a file as it is, without a
// copy of it tied to its offsets.
void CollectAddresses(std::string_view bytes, std::uint32_t base, bool unicode, Level level, const char* leftAlone,
                      std::vector<Finding>& out);

// What the levels found, settled: in the order of offsets, one per offset with the lowest level
// that finds it, each with its line and column.
std::vector<Finding> SettleFindings(const Page& page, std::vector<Finding> found);

} // namespace tarnwerk::cli
