#include "cli/Status.h"

namespace tarnwerk::cli
{

std::string Status::Text() const
{
    std::string text = file_;
    if (line_ > 0)
        text += ":" + std::to_string(line_) + ":" + std::to_string(column_);
    if (!text.empty())
        text += ": ";
    return text + message_;
}

} // namespace tarnwerk::cli
