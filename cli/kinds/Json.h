// JSON files (search indexes, manifests): read as RFC 8259 has them, UTF-8. Level 1 decodes the
// strings' escapes; protect writes the "@" of every address in a string as \u0040, so the parsed
// value stays the same (and a site's search still finds the address) while no address stands in
// the bytes.
#pragma once

#include "cli/kinds/Kinds.h"

namespace tarnwerk::cli
{

const FileKind& JsonKind();

// The contents of every string of a JSON text with their escapes decoded, each string on a line
// of its own so that no address joins two of them; offsets from base.
MappedText DecodeJsonStrings(std::string_view json, std::uint32_t base);

} // namespace tarnwerk::cli
