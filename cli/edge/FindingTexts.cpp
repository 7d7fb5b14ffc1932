#include "cli/edge/FindingTexts.h"

#include <cstring>

namespace tarnwerk::cli
{

namespace
{

// What each level's harvester reads, its rule's name and what to do, one row a level (the last
// row for any level above those).
struct LevelTexts
{
    const char* Reads;
    const char* RuleName;
    const char* Help;
};

constexpr LevelTexts kLevelTexts[] = {
    // level 0
    {"the raw source", "ReadableInRawSource",
     "A harvester that matches the address pattern in the file's bytes reads this address. Run "
     "tarnwerk-cli protect over the built site (--in-place, or --out DIR): it writes addresses in text "
     "and mailto: links as character references. Where protect leaves the place alone (a script, a "
     "style, a comment, an attribute other than href), the finding says so and what to do there."},
    // level 1
    {"the source with character references (and a file's escapes) decoded", "ReadableWithReferencesDecoded",
     "The address is written as character references (or a file's own escapes), which a harvester "
     "that decodes them reads. protect's default method stops at this; to keep the address from such "
     "harvesters too, protect the pages with --method click (the address stays out of the page until "
     "a person activates the link)."},
    // level 2
    {"the mailto: URLs with their %HH escapes decoded", "ReadableWithMailtoEscapesDecoded",
     "A mailto: URL holds the address in %HH escapes, which a harvester that decodes URLs reads. "
     "protect --method click keeps it out of the page; references alone do not."},
    // level 3
    {"the text content as a reader reads it", "ReadableInTextContent",
     "The text a reader reads joins the address (tags or hidden text between its characters, or a form "
     "written out), and references do not hide it there. Protect the pages with --method click (a click "
     "link of the whole where the tags between are whole elements), or write the address in one piece "
     "so that protect hides it as a whole."},
    // level 4
    {"the constants of scripts worked out", "ReadableInScriptConstants",
     "A script builds the address from constants that a harvester can work out without running it. "
     "Write it as a click link (tarnwerk-cli encode --format click) or leave it out of the script."},
    // level 5
    {"what the page shows once it ran in a browser", "ShownWhenThePageRuns",
     "Only running the page shows the address: a script builds it at run time, and a harvester that "
     "runs pages in a headless browser reads it. protect cannot reach what a script builds: write the "
     "address as a click link (tarnwerk-cli encode --format click) instead of the script."},
    // level 6
    {"what the page reveals once its links and buttons are pressed", "RevealedByPressing",
     "A harvester that presses every link and button of the page with trusted input, as a DevTools "
     "client does, reveals the address (a click link holds up to level 5, not against such a "
     "harvester). Against it only what is not in the page helps: a contact form in the address's place."},
    // any level above those
    {"what a page gives a harvester that drives a browser", "ReadableByABrowserHarvester",
     "A harvester that drives a browser reads the address. Leave it out of the page, or behind a "
     "contact form."},
};

const LevelTexts& TextsOf(Level level)
{
    constexpr int last = static_cast<int>(sizeof kLevelTexts / sizeof kLevelTexts[0]) - 1;
    const int n = Number(level);
    return kLevelTexts[n >= 0 && n < last ? n : last];
}

} // namespace

const char* LevelReads(Level level)
{
    return TextsOf(level).Reads;
}

const char* LevelRuleName(Level level)
{
    return TextsOf(level).RuleName;
}

const char* LevelHelp(Level level)
{
    return TextsOf(level).Help;
}

std::string WhatProtectDoes(const Finding& finding)
{
    if (finding.LeftAlone != nullptr)
    {
        // A reason such as "script file: write the address ..." carries its advice after the colon
        // (or semicolon).
        const char* colon = std::strpbrk(finding.LeftAlone, ":;");
        const std::string reason = colon == nullptr ? finding.LeftAlone : std::string(finding.LeftAlone, colon);
        return "leaves it alone (" + reason + ")";
    }
    if (!finding.Located)
        return finding.Level > Level::PageRun ? "nothing: a press on the page reveals the address"
                                              : "nothing: the address is built when the page runs";
    switch (finding.Level)
    {
    case Level::RawSource:
        return "writes it as character references (with --method click, as a click link)";
    case Level::References:
    case Level::MailtoEscapes:
        return "keeps it as it is written (already references or escapes); --method click makes it a click link";
    case Level::TextContent:
        return "references do not hide it from the text a reader reads; --method click makes a click link of it "
               "where the tags between are whole elements";
    default:
        return "finds no address in the source to rewrite here";
    }
}

std::string Named(const Finding& finding)
{
    std::string named = finding.Address;
    if (!finding.WrittenOut.empty())
        named += " (written out as \"" + finding.WrittenOut + "\")";
    if (finding.Note != nullptr)
        named += std::string(" (") + finding.Note + ")";
    return named;
}

std::string WhatToDo(const Finding& finding)
{
    if (finding.LeftAlone != nullptr)
    {
        const char* reason = finding.LeftAlone;
        if (const char* colon = std::strpbrk(reason, ":;"))
        {
            std::string advice = colon + 1;
            while (!advice.empty() && advice.front() == ' ')
                advice.erase(advice.begin());
            return advice;
        }
        const auto is = [&](const char* name) { return std::strcmp(reason, name) == 0; };
        if (is("script"))
            return "write the address as a click link (tarnwerk-cli encode --format click) or leave it out of the "
                   "script";
        if (is("style"))
            return "leave the address out of the style";
        if (is("comment"))
            return "remove the address from the comment";
        if (is("attribute"))
            return "leave the address out of the attribute (a title, alt or data- value), or put it in the text or "
                   "a mailto: href, which protect rewrites";
        if (is("email_off region"))
            return "kept as written on purpose (<!--email_off-->); remove the markers to have it protected";
        if (is("would move the charset declaration past byte 1024"))
            return "put the charset declaration first in the head, before any address";
        return "move the address out of this element into the page's text, where protect rewrites it";
    }
    if (!finding.Located && finding.Level > Level::PageRun)
        return "put a contact form in the address's place: a harvester that presses the page reveals what a press "
               "reveals";
    if (!finding.Located)
        return "write the address as a click link (tarnwerk-cli encode --format click) instead of building it in "
               "a script";
    switch (finding.Level)
    {
    case Level::RawSource:
        return "run tarnwerk-cli protect over the site";
    case Level::References:
    case Level::MailtoEscapes:
        return "fine against harvesters below this level; protect --method click hides it from this one too";
    case Level::TextContent:
        return "protect the pages with --method click, or write the address in one piece so that protect hides it";
    default:
        return "write the address as a click link (tarnwerk-cli encode --format click)";
    }
}

} // namespace tarnwerk::cli
