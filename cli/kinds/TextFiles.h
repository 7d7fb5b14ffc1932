// Files that protect leaves alone, because references would show as such to their readers: plain
// text (the reST and Markdown copies generators publish), scripts and style sheets. check reads
// them at every level (level 1 decodes their own escapes: a script's string escapes, a style
// sheet's) and names every address in them as left alone, with what to do instead.
#pragma once

#include "cli/kinds/Kinds.h"

namespace tarnwerk::cli
{

const FileKind& PlainTextKind();
const FileKind& ScriptFileKind();
const FileKind& StyleSheetKind();

// A style sheet's escapes decoded: a backslash with one to six hex digits (and one white space
// after them) for that code point, before any other character for that character.
MappedText DecodeStyleEscapes(std::string_view text, std::uint32_t base);

// Loads a text file that is not HTML: a UTF-8 byte order mark skipped, the bytes read as UTF-8
// when they are that and as Windows-1252 otherwise; a UTF-16 one is refused. With requireUtf8
// (JSON, XML without another declaration) bytes that are not UTF-8 are refused too.
Status LoadTextFile(std::string bytes, Page& page, bool requireUtf8);

} // namespace tarnwerk::cli
