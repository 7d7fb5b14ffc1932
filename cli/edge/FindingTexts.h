// What the forms that explain a finding say about it (SARIF's rules and messages, GitHub's
// annotations, the report): what each level's harvester reads, what protect does with the
// address, and what to do.
#pragma once

#include "cli/core/Findings.h"

#include <string>

namespace tarnwerk::cli
{

// "raw source", "character references decoded", ...: what the harvester of level reads.
const char* LevelReads(Level level);
// The rule's name for level, one word: "ReadableInRawSource", ...
const char* LevelRuleName(Level level);
// What to do about the addresses a harvester of level finds, a few sentences.
const char* LevelHelp(Level level);

// What protect does with the address where it stands.
std::string WhatProtectDoes(const Finding& finding);
// The address, and where it is written out, that form: info@example.org (written out as "info [at] ..."),
// and the browser's note on it where there is one.
std::string Named(const Finding& finding);
// What the site's owner can do about it.
std::string WhatToDo(const Finding& finding);

} // namespace tarnwerk::cli
