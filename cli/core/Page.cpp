#include "cli/core/Page.h"

#include "cli/core/Text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace tarnwerk::cli
{
namespace
{

// The columns that the bytes [from, to) of one line take up.
std::size_t ColumnsBetween(const Page& page, std::size_t from, std::size_t to)
{
    if (page.PageCharset == Charset::Windows1252)
        return to - from;
    // UTF-8 continuation bytes belong to the code point before them.
    std::size_t columns = 0;
    for (std::size_t i = from; i < to; ++i)
        columns += (static_cast<unsigned char>(page.Bytes[i]) & 0xC0) != 0x80;
    return columns;
}

} // namespace

const char* CharsetName(Charset charset)
{
    return charset == Charset::Utf8 ? "utf-8" : "windows-1252";
}

LineColumn Locate(const Page& page, std::size_t offset)
{
    const auto next = std::upper_bound(page.LineStarts.begin(), page.LineStarts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(next - page.LineStarts.begin());
    return {line, 1 + ColumnsBetween(page, page.LineStarts[line - 1], offset)};
}

LineColumn Locator::At(std::size_t offset)
{
    const bool sameLine = started_ && offset >= offset_ &&
                          std::upper_bound(page_.LineStarts.begin(), page_.LineStarts.end(), offset_) ==
                              std::upper_bound(page_.LineStarts.begin(), page_.LineStarts.end(), offset);
    if (!sameLine)
    {
        last_ = Locate(page_, offset);
    }
    else
    {
        last_.Column += ColumnsBetween(page_, offset_, offset);
    }
    offset_ = offset;
    started_ = true;
    return last_;
}

Status LoadBytes(std::string bytes, Page& page)
{
    page = Page{};
    page.Bytes = std::move(bytes);
    const std::string_view all = page.Bytes;
    page.LineStarts.push_back(0);
    if (std::memchr(all.data(), '\r', all.size()) == nullptr)
    {
        // Lines that end at LF alone, the common case: found by the library's vectorised search.
        const char* const end = all.data() + all.size();
        for (const char* at = all.data();
             (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr;)
            page.LineStarts.push_back(static_cast<std::uint32_t>(++at - all.data()));
    }
    else
    {
        for (std::size_t i = 0; i < all.size(); ++i)
        {
            const char c = all[i];
            if (c == '\n' || (c == '\r' && (i + 1 == all.size() || all[i + 1] != '\n')))
                page.LineStarts.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
    if (all.size() > 0xFFFF'FFF0u)
        return Status::Failure("larger than 4 GB, not read");
    if (all.substr(0, 3) == "\xEF\xBB\xBF")
    {
        page.Start = 3;
        page.PageCharset = Charset::Utf8;
        page.CharsetDeclared = true;
    }
    if (all.substr(0, 2) == "\xFF\xFE" || all.substr(0, 2) == "\xFE\xFF")
        return Status::AtOffset(0, "UTF-16 (byte order mark) is not a charset this program reads; left alone");
    return {};
}

} // namespace tarnwerk::cli
