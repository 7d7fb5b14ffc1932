// A page: the bytes of a file and what was learnt about them (charset, and for a page that is not
// UTF-8 the conversion the parser reads with its map back to the file's bytes).
#pragma once

#include "cli/core/Status.h"
#include "cli/core/Text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

enum class Charset
{
    Utf8,
    Windows1252
};

const char* CharsetName(Charset charset);

// Readers look for a charset declaration in a page's first bytes only (the pre-scan of the HTML
// standard's encoding sniffing, and libraries that read as it does).
constexpr std::uint32_t kPrescanBytes = 1024;

struct Page
{
    std::string Bytes;
    Charset PageCharset = Charset::Utf8;
    // False when the charset is the fallback's guess (no byte order mark, no declaration).
    bool CharsetDeclared = false;
    // Where a charset declaration that the pre-scan's bytes hold ends in Bytes: a rewrite before it
    // must keep it inside them.
    std::optional<std::uint32_t> DeclarationEnd;
    // Where the parser's text begins in Bytes (after a byte order mark).
    std::size_t Start = 0;
    // Windows-1252 pages only: the UTF-8 conversion of Bytes and where its bytes stand in Bytes.
    std::string Converted;
    OffsetMap Map;
    // Where line i (from 0) begins in Bytes.
    std::vector<std::uint32_t> LineStarts;

    // The UTF-8 text the parser and the harvesters read.
    std::string_view Text() const
    {
        return PageCharset == Charset::Utf8 ? std::string_view(Bytes).substr(Start) : std::string_view(Converted);
    }
    // The offset in Bytes of offset in Text().
    std::uint32_t SourceOffset(std::uint32_t textOffset) const
    {
        return PageCharset == Charset::Utf8 ? static_cast<std::uint32_t>(textOffset + Start)
                                            : Map.SourceOffset(textOffset);
    }
};

struct LineColumn
{
    std::size_t Line = 1;
    std::size_t Column = 1;
};

// Line and column (from 1) of a byte offset: lines end at LF, CR LF or a lone CR; columns count
// code points on a UTF-8 page and bytes on a Windows-1252 page, a tab counting one.
LineColumn Locate(const Page& page, std::size_t offset);

// Locate for offsets in rising order: counts on from the last one on the same line, so a page of
// one long line with many addresses costs one pass, not one per address.
class Locator
{
public:
    explicit Locator(const Page& page) : page_(page) {}
    LineColumn At(std::size_t offset);

private:
    const Page& page_;
    std::size_t offset_ = 0;
    LineColumn last_;
    bool started_ = false;
};

// What every kind of file begins with: the bytes, where their lines begin, and a UTF-8 byte order
// mark (the charset then declared); a file of 4 GB or more, or with a UTF-16 byte order mark, is
// refused.
Status LoadBytes(std::string bytes, Page& page);

} // namespace tarnwerk::cli
