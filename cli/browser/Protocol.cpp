#include "cli/browser/Protocol.h"

#include "cli/browser/Browser.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace tarnwerk::cli
{

const json& Field(const json& object, const char* key)
{
    static const json kNone;
    if (!object.is_object())
        return kNone;
    const auto found = object.find(key);
    return found == object.end() ? kNone : *found;
}

std::string TextField(const json& object, const char* key)
{
    const json& value = Field(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::vector<std::string> Strings(const json& list)
{
    std::vector<std::string> out;
    if (!list.is_array())
        return out;
    out.reserve(list.size());
    for (const json& item : list)
        if (item.is_string())
            out.push_back(item.get<std::string>());
    return out;
}

std::optional<double> NumberAt(const json& list, std::size_t index)
{
    if (!list.is_array() || index >= list.size() || !list[index].is_number())
        return std::nullopt;
    return list[index].get<double>();
}

std::vector<std::string> MessageFramer::Feed(std::string_view bytes)
{
    std::vector<std::string> messages;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\0'); end != std::string_view::npos; end = bytes.find('\0', start))
    {
        pending_.append(bytes.substr(start, end - start));
        messages.push_back(std::move(pending_));
        pending_.clear();
        start = end + 1;
    }
    pending_.append(bytes.substr(start));
    return messages;
}

} // namespace tarnwerk::cli
