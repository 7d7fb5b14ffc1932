#include "cli/core/Status.h"

#include <algorithm>

namespace tarnwerk::cli
{

std::string QuotedPath(const std::string& path)
{
    const auto plain = [](unsigned char c) { return c >= 0x20 && c != 0x7F && c != '"' && c != '\\'; };
    if (std::all_of(path.begin(), path.end(), plain))
        return path;
    std::string quoted = "\"";
    for (const unsigned char c : path)
    {
        if (plain(c))
            quoted += static_cast<char>(c);
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\t')
            quoted += "\\t";
        else if (c == '"' || c == '\\')
            quoted += std::string("\\") + static_cast<char>(c);
        else
        {
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7)), '\0'};
            quoted += octal;
        }
    }
    return quoted + "\"";
}

std::string Status::Text() const
{
    std::string text = file_.empty() ? file_ : QuotedPath(file_);
    if (line_ > 0)
        text += ":" + std::to_string(line_) + ":" + std::to_string(column_);
    if (!text.empty())
        text += ": ";
    return text + message_;
}

} // namespace tarnwerk::cli
