// The command line: the options of every command, parsed into one value.
#pragma once

#include "cli/edge/Commands.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

enum class Command
{
    Encode,
    Check,
    Protect,
    Decoder
};

struct Options
{
    Command Which = Command::Encode;
    OutputForm Form = OutputForm::Text;
    unsigned Threads = 1;
    std::vector<std::string> Paths;
    // encode
    EncodeArguments Encode;
    EncodeFormat Format = EncodeFormat::All;
    // check
    CheckSettings Check;
    // protect
    ProtectSettings Protect;
    // decoder
    bool Integrity = false;
};

// The options, or the exit status when parsing ends the program (help, version, a usage error,
// each already written out).
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

} // namespace tarnwerk::cli
