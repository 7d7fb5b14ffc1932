// One part of a run split over several machines: --shard K/N takes the pages whose path falls into
// part K of N. The split depends on the path alone, so every machine given the same folder makes
// the same one, and the N parts together are the whole run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwerk::cli
{

struct Shard
{
    unsigned Index = 1; // K, from 1
    unsigned Count = 1; // N
};

// "K/N" with 1 <= K <= N; otherwise the message saying what is wrong with text.
std::optional<std::string> ParseShard(std::string_view text, Shard& shard);

// Whether the page at path (as found under the argument it came from) belongs to shard.
bool InShard(const Shard& shard, std::string_view path);

} // namespace tarnwerk::cli
