// The harvesters' ladder as every kind of file feeds it: each level reads what it decodes of the
// file, the addresses it finds are kept at offsets of the file's bytes, and the ladder settles
// them once into one finding per offset with the lowest level that reads it. Level 5 joins last,
// with the addresses the browser shows that no lower level found.
#pragma once

#include "cli/core/Findings.h"
#include "cli/core/Page.h"
#include "cli/core/Text.h"
#include "cli/levels/TopLevelDomains.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarnwerk::cli
{

// How a kind reads its own escapes at level 1 (references, a string's escapes), offsets from base.
using LevelOneDecoder = MappedText (*)(std::string_view text, std::uint32_t base);

// The references of text decoded: level 1 of a page and of an XML file.
MappedText DecodeReferencesOf(std::string_view text, std::uint32_t base);

// What a check reads: the levels up to Highest, and which of the pattern's matches are addresses.
struct Reading
{
    // A level alone reads real addresses only (a top-level domain of the list).
    Reading(Level highest = Level::RawSource, AddressPattern pattern = AddressPattern::RealDomains)
        : Highest(highest), Pattern(pattern)
    {
    }
    Level Highest;
    AddressPattern Pattern;
};

class Ladder
{
public:
    // unicode: the pattern reads addresses beyond ASCII (a UTF-8 file).
    Ladder(const Reading& reading, bool unicode) : reading_(reading), unicode_(unicode) {}

    // Whether the run reads level (so that a kind makes what that level reads only then).
    bool Reads(Level level) const { return level <= reading_.Highest; }

    // Every address the pattern finds in text, as found by level; nothing for a level the run does
    // not read.
    void Read(Level level, const MappedText& text);
    // The same in raw bytes, byte i standing at base + i, without a copy of them.
    void Read(Level level, std::string_view bytes, std::uint32_t base);
    // Levels 0 to 2 of bytes: as they are, with the kind's level 1 decoded (none: level 1 reads
    // nothing more than level 0), and the mailto: escapes of that.
    void ReadLowLevels(std::string_view bytes, std::uint32_t base, LevelOneDecoder decodeLevelOne);
    // Every address written out in text (name [at] example [dot] org, one broken by a soft hyphen),
    // as found by level, with the form the text has. A piece of one that the pattern finds as it
    // stands (fice@example.net of of<U+200B>fice@example.net) stays a finding of its own.
    void ReadWrittenOut(Level level, const MappedText& text);
    // A finding read and placed elsewhere (the HTML a feed carries), at its offset in this file;
    // it comes before what this ladder reads at the same offset and level.
    void Add(Finding finding);

    // The addresses in the order they were read (several at one offset, several times one address,
    // but one address at one offset only as the lowest level that read it there first).
    const std::vector<Finding>& Found() const { return found_; }

    // What the levels found, settled: place first tells each finding read here where it stands (its
    // Where, its LeftAlone, and its offset in the file's bytes where the kind read another text); then in
    // the order of offsets, one per offset with the lowest level that finds it (the first read of
    // that level), each with its line and column.
    std::vector<Finding> Settle(const Page& page, const std::function<void(Finding&)>& place = {});

private:
    Reading reading_;
    bool unicode_;
    bool Fresh(std::uint32_t offset, std::string_view address, Level level);

    std::vector<Finding> placed_; // by Add
    std::vector<Finding> found_;
    std::unordered_map<std::uint32_t, std::size_t> first_; // the first of found_ at each offset
};

// Level 5 after levels 0-4: each address of shown that none of findings holds is added after
// them, at level 5 and without a place in the file. An address a lower level finds keeps that level.
void JoinShownAddresses(const std::vector<std::string>& shown, std::vector<Finding>& findings);

} // namespace tarnwerk::cli
