// Internal to cli/browser: reading what the browser sends, every value checked for its type, so
// that no page (whose values these are) and no reply makes a read fail. The framer that splits the
// pipe's bytes into messages (MessageFramer, declared in Browser.h for its tests) is defined beside
// them.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

// The value of key in object; null when object is no object or has no such key.
const nlohmann::json& Field(const nlohmann::json& object, const char* key);
// The string of key in object; empty when it is none.
std::string TextField(const nlohmann::json& object, const char* key);
// The strings of list, in order; whatever else it holds is passed over.
std::vector<std::string> Strings(const nlohmann::json& list);
// The number at index of list, if there is one.
std::optional<double> NumberAt(const nlohmann::json& list, std::size_t index);

} // namespace tarnwerk::cli
