// The kinds of file a site is made of, each a room that says how its bytes are loaded, where a
// harvester finds addresses in them and how protect rewrites them: HTML pages, XML (feeds,
// sitemaps), JSON (search indexes), and plain text, scripts and style sheets, which protect leaves
// alone. The commands ask a file's kind and never look at which kind it is.
#pragma once

#include "cli/core/Edits.h"
#include "cli/core/Findings.h"
#include "cli/core/Page.h"
#include "cli/core/Status.h"
#include "cli/levels/Ladder.h"
#include "cli/protect/Click.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// A file as its kind loaded it: the page (owned by the caller, which keeps it where it is while
// the file is used) and what the kind learnt on the way (an HTML page's parse, an XML file's
// structure), kept so that the command's work reads the file once.
class LoadedFile
{
public:
    explicit LoadedFile(const Page& page) : page_(page) {}
    virtual ~LoadedFile() = default;
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;

    const Page& Source() const { return page_; }
    // Every address a harvester up to reading.Highest finds, in the order of offsets, one per
    // offset, each with why protect leaves it alone where it does. Levels from 5 up read as 4 here:
    // running the page is the browser's work (Rendered.h).
    virtual std::vector<Finding> Check(const Reading& reading) = 0;
    // False only where Check up to maxLevel finds nothing for sure, by the bytes alone: they hold no
    // form of "@" that those levels decode (levels/Prefilter.h). Check is then not needed.
    virtual bool MayFind(Level /*maxLevel*/) const { return true; }
    // The edits (sorted, apart) that leave no address visible at level 0 where the kind can
    // rewrite one without changing what its readers get; none for a protected file. click: the
    // click links' options (protect --method click), null for references; only a file a browser
    // runs as a page gets click links, as they need the decoder running beside them: feeds and
    // indexes, whose readers run no script, keep to what their kind writes.
    virtual Protection Protect(const ClickProtection* click) = 0;
    // False only where Protect(click) gives no edit and leaves nothing alone for sure, by a local
    // reading of the bytes: the file then needs no parse to be known protected.
    virtual bool MayChange(const ClickProtection* /*click*/) const { return true; }
    // Frees what the kind kept once nothing reads it any more (before a protected copy is made).
    virtual void Release() {}
    // Whether the protected bytes give the file's readers what the original gives them, read
    // again by the kind's parser; an error at the first offset of the original where they do not,
    // and the file is then left alone. Called after Release.
    virtual Status Verify(std::string_view /*protectedBytes*/) const { return {}; }

private:
    const Page& page_;
};

class FileKind
{
public:
    virtual ~FileKind() = default;
    // "html", "xml", "json", "javascript", "css" or "text".
    virtual const char* Name() const = 0;
    // Whether a browser runs the file as a page, so that level 5 reads what it shows.
    virtual bool RunsAsPage() const { return false; }
    // Learns what reading the bytes needs (charset, lines) into page, and gives the loaded file;
    // an error (with the offset it applies to, where there is one) for a file that cannot be read
    // safely, which is then left alone (page.Bytes still holds the bytes).
    virtual Status Load(std::string bytes, Page& page, std::unique_ptr<LoadedFile>& file) const = 0;
};

// Whether a folder walk goes into a folder of this name: not into version control's own (.git,
// .hg, .svn), whose history holds every author's address and is never published.
bool WalkEnters(std::string_view folderName);

// Whether a folder walk takes the file at path: every file but those whose name says they are
// pictures, fonts, archives or media. The content has the last word (KindOf).
bool WalkTakes(std::string_view path);

// Whether the name of the file at path says it is a page (*.html, *.htm).
bool NamedAsPage(std::string_view path);

// The kind of the file at path with these bytes, by its name; null for a binary file (a NUL byte,
// or control bytes in what is not UTF-8, near the start; for a page only the latter, as a browser
// reads a page with NUL bytes), which no command reads.
const FileKind* KindOf(std::string_view path, std::string_view bytes);

} // namespace tarnwerk::cli
