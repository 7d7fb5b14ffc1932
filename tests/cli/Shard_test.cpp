#include "cli/pipeline/Shard.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using tarnwerk::cli::InShard;
using tarnwerk::cli::ParseShard;
using tarnwerk::cli::Shard;

TEST(ParseShard, ReadsPartKOfN)
{
    // clang-format off
    struct Row
    {
        const char* text;
        bool ok;
        unsigned index;
        unsigned count;
        const char* complaint;
    } rows[] = {
        {"1/1",   true,  1, 1, ""},
        {"3/8",   true,  3, 8, ""},
        {"8/8",   true,  8, 8, ""},
        {"0/4",   false, 0, 0, "K must be from 1 to N"},
        {"5/4",   false, 0, 0, "K must be from 1 to N"},
        {"1/0",   false, 0, 0, "K must be from 1 to N"},
        {"3",     false, 0, 0, "give K/N"},
        {"/4",    false, 0, 0, "give K/N"},
        {"1/4x",  false, 0, 0, "give K/N"},
        {"-1/4",  false, 0, 0, "give K/N"},
        {" 1/4",  false, 0, 0, "give K/N"},
        {"1/99999999999", false, 0, 0, "give K/N"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        Shard shard;
        const auto error = ParseShard(row.text, shard);
        EXPECT_EQ(!error, row.ok) << row.text;
        if (row.ok)
        {
            EXPECT_EQ(shard.Index, row.index) << row.text;
            EXPECT_EQ(shard.Count, row.count) << row.text;
        }
        else if (error)
        {
            EXPECT_NE(error->find(std::string("--shard ") + row.text + ": " + row.complaint), std::string::npos)
                << *error;
        }
    }
}

// Each page in exactly one of the N parts, for every N, and no part left empty on a real-sized site.
TEST(InShard, TheNPartsAreTheWholeRunEachPageOnce)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 2000; ++i)
        paths.push_back("archive/" + std::to_string(i / 100) + "/msg" + std::to_string(i) + ".html");
    for (const unsigned count : {1u, 2u, 3u, 7u, 16u})
    {
        std::vector<unsigned> perPart(count, 0);
        for (const std::string& path : paths)
        {
            unsigned parts = 0;
            for (unsigned index = 1; index <= count; ++index)
            {
                if (InShard(Shard{index, count}, path))
                {
                    ++parts;
                    ++perPart[index - 1];
                }
            }
            EXPECT_EQ(parts, 1u) << path << " in " << parts << " of " << count << " parts";
        }
        for (unsigned index = 0; index < count; ++index)
            EXPECT_GT(perPart[index], 0u) << "part " << index + 1 << " of " << count << " is empty";
    }
}

// The split is a function of the path's bytes alone: the parts below come from FNV-1a, worked out
// apart from this program (the 64-bit FNV-1a of "" is 14695981039346656037, of "a"
// 12638187200555641996, of "index.html" 3297709700222623522), modulo N.
TEST(InShard, DependsOnThePathAlone)
{
    // clang-format off
    struct Row
    {
        const char* path;
        unsigned count;
        unsigned part;
    } rows[] = {
        {"",           5, 14695981039346656037ull % 5 + 1},
        {"a",          7, 12638187200555641996ull % 7 + 1},
        {"index.html", 3, 3297709700222623522ull % 3 + 1},
    };
    // clang-format on
    for (const Row& row : rows)
        for (unsigned index = 1; index <= row.count; ++index)
            EXPECT_EQ(InShard(Shard{index, row.count}, row.path), index == row.part) << row.path << " " << index;
}

} // namespace
