#include "cli/pipeline/Shard.h"

#include <charconv>
#include <cstdint>

namespace tarnwerk::cli
{
namespace
{

// Digits only, without sign or spaces, and small enough for an unsigned: the parts of "K/N".
bool ReadCount(std::string_view digits, unsigned& value)
{
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    return error == std::errc() && stop == end;
}

} // namespace

std::optional<std::string> ParseShard(std::string_view text, Shard& shard)
{
    const std::size_t slash = text.find('/');
    unsigned index = 0;
    unsigned count = 0;
    if (slash == std::string_view::npos || !ReadCount(text.substr(0, slash), index) ||
        !ReadCount(text.substr(slash + 1), count))
        return "--shard " + std::string(text) + ": give K/N, part K of N (as 2/8)";
    if (count == 0 || index == 0 || index > count)
        return "--shard " + std::string(text) + ": K must be from 1 to N";
    shard.Index = index;
    shard.Count = count;
    return std::nullopt;
}

bool InShard(const Shard& shard, std::string_view path)
{
    // FNV-1a over the path's bytes: fixed, so that every machine and every build splits alike.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : path)
    {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash % shard.Count == shard.Index - 1;
}

} // namespace tarnwerk::cli
