// What a harvester finds: an address, the level of the first harvester that reads it, and where.
#pragma once

#include "cli/core/Page.h"
#include "cli/core/Places.h"

#include <cstdint>
#include <string>

namespace tarnwerk::cli
{

// The harvesters, each reading what the one before it reads and more.
// Their numbers are what --level takes and what the output shows.
enum class Level
{
    RawSource = 0,       // the page's bytes
    References = 1,      // character references decoded
    MailtoEscapes = 2,   // and %HH escapes of mailto: URLs
    TextContent = 3,     // the text a text extractor gives (a text of its own, not the source)
    ScriptConstants = 4, // the constants of inline scripts worked out
    PageRun = 5,         // what the page shows once a browser ran it (the check step adds it: Rendered.h)
    Pressed = 6,         // and once every link, button and element with a click handler was pressed
    Highest = Pressed
};

constexpr int Number(Level level)
{
    return static_cast<int>(level);
}

struct Finding
{
    std::uint32_t Offset = 0; // in the file's bytes: the first byte that contributes to the address
    LineColumn Position;
    std::string Address; // UTF-8, as the harvester reads it
    cli::Level Level = Level::RawSource;
    Place Where = Place::Text; // on an HTML page
    // False for an address only the browser shows (level 5): it has no offset, line or column.
    bool Located = true;
    // Why protect leaves the address alone, and what to do instead; null where protect rewrites it.
    const char* LeftAlone = nullptr;
    // Where the address is written out (name [at] example [dot] org), that form as the text has it.
    std::string WrittenOut;
    // Where the page marks it data-tarnwerk-ignore: check counts it as ignored (--no-ignore shows it).
    bool Ignored = false;
    // For an address the browser shows (level 5 and up): what else there is to know, or null.
    const char* Note = nullptr;
};

} // namespace tarnwerk::cli
