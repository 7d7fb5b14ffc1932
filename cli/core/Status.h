// The tool's one error type: what failed, the file it failed on, and the line and column where
// there is one. The commands' work returns it; only the edge (the printers) writes it out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarnwerk::cli
{

class [[nodiscard]] Status
{
public:
    Status() = default;
    static Status Failure(std::string message)
    {
        Status status;
        status.failed_ = true;
        status.message_ = std::move(message);
        return status;
    }
    // A failure at a byte offset of the page, located (line and column) once the page is known.
    static Status AtOffset(std::size_t offset, std::string message)
    {
        Status status = Failure(std::move(message));
        status.offset_ = offset;
        return status;
    }

    bool Ok() const { return !failed_; }
    const std::string& Message() const { return message_; }
    const std::string& File() const { return file_; }
    const std::optional<std::size_t>& Offset() const { return offset_; }
    std::size_t Line() const { return line_; } // from 1; 0 where there is none
    std::size_t Column() const { return column_; }

    Status& InFile(std::string file)
    {
        file_ = std::move(file);
        return *this;
    }
    Status& AddToMessage(const std::string& more)
    {
        message_ += more;
        return *this;
    }
    Status& At(std::size_t line, std::size_t column)
    {
        line_ = line;
        column_ = column;
        return *this;
    }

    // "file:line:column: message", each part there when known; the file quoted as QuotedPath has it.
    std::string Text() const;

private:
    bool failed_ = false;
    std::string message_;
    std::string file_;
    std::optional<std::size_t> offset_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
};

// A path as it can stand in a line of output: as it is, or where it holds a control character, a
// double quote or a backslash, in double quotes with C's escapes (\n, \t, \", \\, \ooo), as
// version control quotes names in diff headers and patch reads them.
std::string QuotedPath(const std::string& path);

} // namespace tarnwerk::cli
