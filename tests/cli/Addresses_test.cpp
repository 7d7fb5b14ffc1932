#include "cli/levels/Addresses.h"

#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace
{

using tarnwerk::cli::AddressMatch;
using tarnwerk::cli::FindAddresses;

// Begin and End are byte offsets into the text with End just past the match, so their difference
// is the length.
std::vector<std::string> Found(const std::string& text, bool unicode)
{
    std::vector<std::string> found;
    for (const AddressMatch& m : FindAddresses(text, unicode))
        found.push_back(text.substr(m.Begin, m.End - m.Begin));
    return found;
}

// The brackets keep the borders between items visible: {"ab"} gives [ab] and {"a", "b"} gives
// [a][b], which would be equal without them. An empty list gives an empty string.
std::string Join(const std::vector<std::string>& list)
{
    std::string joined;
    for (const std::string& item : list)
        joined += "[" + item + "]";
    return joined;
}

TEST(FindAddresses, Examples)
{
    // clang-format off
    struct Row
    {
        const char* source;
        // Some literals are split after a hex escape because it takes in all hex digits that
        // follow: in "\xBCcher" the c would become part of the number.
        std::string text;
        // With false only ASCII letters count, so the two bytes of a UTF-8 umlaut end an address;
        // with true they are read as one letter and belong to it.
        bool unicode;
        std::vector<std::string> expected;
    } rows[] = {
        {"plain address in a sentence", "Mail kontakt@example.com now", false, {"kontakt@example.com"}},
        {"local part with every allowed sign", "a.b_c%d+e-f@x.org", false, {"a.b_c%d+e-f@x.org"}},
        {"backtracks to the last dot with two letters after it", "a@b.com.x1", false, {"a@b.com"}},
        {"last label of one letter does not count", "a@b.c", false, {}},
        {"last label cut at the first non-letter", "a@b.co1", false, {"a@b.co"}},
        {"a dot right after @ is no domain", "a@.com", false, {}},
        {"no local part", "@example.com", false, {}},
        {"second @ begins a new search after the first match", "a@b.com@c.de", false, {"a@b.com"}},
        {"after a match the rest can match again", "a@b.com.x1@c.de", false, {"a@b.com", ".x1@c.de"}},
        {"two addresses", "x@y.de, z@w.org", false, {"x@y.de", "z@w.org"}},
        {"tags stop an address", "kontakt<span>@</span>example.com", false, {}},
        {"quote and angle bracket stop it", "\"a@b.de\" <c@d.fr>", false, {"a@b.de", "c@d.fr"}},
        {"a reference is no part of it", "kontakt&#64;example.com", false, {}},
        {"Windows-1252 page: a-umlaut stops the local part", "j\xFCrgen@b.de", false, {"rgen@b.de"}},
        {"ASCII pattern on UTF-8 bytes without widening", "j\xC3\xBCrgen@example.de", false, {"rgen@example.de"}},
        {"widened: umlaut in local part and domain", "j\xC3\xBCrgen@b\xC3\xBC" "cher.de", true, {"j\xC3\xBCrgen@b\xC3\xBC" "cher.de"}},
        {"widened: Cyrillic domain and last label", "info@\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84", true, {"info@\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84"}},
        {"widened: a sign is no letter of the last label (trade mark sign)", "a@b.d\xE2\x84\xA2", true, {}},
        {"widened: punctuation stays outside (en dash)", "x\xE2\x80\x93y@b.de", true, {"y@b.de"}},
        {"widened: broken UTF-8 stops like any other byte", "a\xFF" "b@c.de", true, {"b@c.de"}},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(Join(Found(row.text, row.unicode)), Join(row.expected)) << row.source;
}

// The pattern as harvesters write it, run by std::regex (ECMAScript, leftmost, greedy with
// backtracking) over random texts of the characters that matter, must find exactly the same.
TEST(FindAddresses, SameAsTheRegularExpressionOnRandomTexts)
{
    const std::regex pattern(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");
    // The at sign, the dot and the hyphen are repeated so that they are drawn more often and near
    // misses and matches turn up. The blank, the angle bracket and \xE9 lie outside the pattern
    // and break addresses off.
    const std::string alphabet = "aZ09._%+-@@@...- <\xE9";
    // A fixed seed, so a failing text comes up again on the next run with the same library.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Both ends are included, so empty texts are tried too.
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 20000; ++round)
    {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text.push_back(alphabet[pick(random)]);
        std::vector<std::string> expected;
        // Each step searches on from the end of the last match, the same rule FindAddresses has to
        // follow. A default-constructed iterator marks the end.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            expected.push_back(it->str());
        // Stops at the first text with a difference instead of reporting up to 20000 of them.
        ASSERT_EQ(Join(Found(text, false)), Join(expected)) << "text: " << text;
    }
}

} // namespace
