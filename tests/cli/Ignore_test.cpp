#include "cli/pipeline/Ignore.h"

#include <gtest/gtest.h>

namespace
{

using tarnwerk::cli::AddressMatchesGlob;
using tarnwerk::cli::IgnoreFile;

// Each row's answer is what git check-ignore --no-index gives for the same .gitignore and path,
// but for the last: an address: line is ours.
TEST(IgnoreFile, PathsAsGitignoreHasThem)
{
    // clang-format off
    struct Row
    {
        const char* rules;
        const char* path;
        bool ignored;
        const char* why;
    } rows[] = {
        {"drafts/\n", "drafts/a.html", true, "a folder, at the top"},
        {"drafts/\n", "blog/drafts/a.html", true, "a folder, at any depth"},
        {"drafts/\n", "drafts", false, "a folder pattern names no file"},
        {"/drafts/\n", "blog/drafts/a.html", false, "a leading slash anchors"},
        {"blog/*.html\n", "blog/a.html", true, "a middle slash anchors"},
        {"blog/*.html\n", "x/blog/a.html", false, "anchored: not below the top"},
        {"blog/*.html\n", "blog/sub/a.html", false, "* stays within one name"},
        {"*.txt\n", "a/b/c.txt", true, "no slash: the last name at any depth"},
        {"*.txt\n!keep.txt\n", "keep.txt", false, "a later negation takes it back"},
        {"!keep.txt\n*.txt\n", "keep.txt", true, "the last match decides"},
        {"drafts/\n!drafts/keep.html\n", "drafts/keep.html", true, "under an ignored folder no negation takes it back"},
        {"**/cache/*.json\n", "a/b/cache/x.json", true, "leading **: any folders"},
        {"**/cache/*.json\n", "cache/x.json", true, "leading **: none too"},
        {"docs/**/*.txt\n", "docs/a/b/c.txt", true, "middle **"},
        {"docs/**/*.txt\n", "docs/c.txt", true, "middle **: zero folders"},
        {"vendor/**\n", "vendor/a/b.html", true, "trailing **: all inside"},
        {"vendor/**\n!vendor/keep.html\n", "vendor/keep.html", false, "trailing **: the folder itself not, so a negation works"},
        {"page?.html\n", "page1.html", true, "? is one character"},
        {"page[0-9].html\n", "pagex.html", false, "a class"},
        {"# a comment\n\n", "# a comment", false, "comments and blank lines are no patterns"},
        {"\\#hash.html\n", "#hash.html", true, "an escaped # is a name"},
        {"\\!bang.html\n", "!bang.html", true, "an escaped ! is a name"},
        {"trailing.html   \n", "trailing.html", true, "trailing spaces go"},
        {"*.html\r\n", "a.html", true, "CR LF lines"},
        {".*\n", ".hidden.html", true, "* matches a leading dot"},
        {"address:*@example.com\n", "address:*@example.com", false, "an address line is no path"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(IgnoreFile(row.rules).IgnoresPath(row.path), row.ignored)
            << row.why << ": rules " << row.rules << " path " << row.path;
}

TEST(IgnoreFile, AddressLines)
{
    const IgnoreFile rules("address:*@example.com\naddress:  info@*  \naddress:\n*.txt\n");
    EXPECT_EQ(rules.AddressGlobs(), (std::vector<std::string>{"*@example.com", "info@*"}));
}

TEST(AddressMatchesGlob, OverTheWholeAddressInAnyCase)
{
    // clang-format off
    struct Row
    {
        const char* glob;
        const char* address;
        bool matches;
    } rows[] = {
        {"*@example.com", "info@example.com", true},
        {"*@example.com", "info@example.com.au", false},
        {"*@example.com", "INFO@EXAMPLE.COM", true},
        {"info@*", "info@example.org", true},
        {"example.com", "info@example.com", false},
        {"*@*.example.org", "a@mail.example.org", true},
        {"*@*.example.org", "a@example.org", false},
        {"[ab]@x.de", "b@x.de", true},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(AddressMatchesGlob(row.glob, row.address), row.matches) << row.glob << " " << row.address;
}

} // namespace
