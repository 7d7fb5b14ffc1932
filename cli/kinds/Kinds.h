// The kinds of file a site is made of, each a room that says how its bytes are loaded, where a
// harvester finds addresses in them and how protect rewrites them: HTML pages, XML (feeds,
// sitemaps), JSON (search indexes), and plain text, scripts and style sheets, which protect leaves
// alone. The commands ask a file's kind and never look at which kind it is.
#pragma once

#include "cli/core/Edits.h"
#include "cli/core/Findings.h"
#include "cli/core/Page.h"
#include "cli/html/Html.h"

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

} // namespace tarnwerk::cli
