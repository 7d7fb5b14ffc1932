// Addresses written out so that the pattern does not match them, as the deobfuscation modules of
// current harvesters read them back: "name [at] example [dot] org", "name(at)example.org",
// "name AT example DOT org", the German "name (ät) example (punkt) de", and addresses broken by
// zero-width characters or soft hyphens, which a reader does not see. Only words in brackets, or
// AT and DOT in capitals between spaces, stand for "@" and "."; prose ("look at the example dot com
// site") keeps its words, and capitals all round (a shouted heading) are no address.
#pragma once

#include "cli/levels/TopLevelDomains.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// What check says of a written-out address, which protect leaves as written.
extern const char* const kWrittenOutAdvice;

struct WrittenOutAddress
{
    std::size_t Begin = 0; // in the text read, from the address's first character to its last
    std::size_t End = 0;
    std::string Address; // as a harvester reads it back
    std::string Written; // as the text has it, its invisible characters named (<U+00AD>)
};

// Every written-out address in text (UTF-8), left to right, each read back by the pattern (widened
// to Unicode where unicode is set, its top-level domain as pattern says). An address the pattern
// finds as it stands is not one of them.
std::vector<WrittenOutAddress> FindWrittenOutAddresses(std::string_view text, bool unicode,
                                                       AddressPattern pattern = AddressPattern::RealDomains);

} // namespace tarnwerk::cli
