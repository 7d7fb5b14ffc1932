// encode: the desktop program's outputs for one address, from arguments given as UTF-8.
#pragma once

#include "cli/core/Status.h"
#include "cli/protect/Click.h"

#include <array>
#include <optional>
#include <string>

namespace tarnwerk::cli
{

enum class OutputCharset
{
    Utf8,       // one reference per code point; the script in UTF-8
    Windows1252 // the desktop program's bytes
};

struct EncodeArguments
{
    std::string Address;
    std::optional<std::string> Subject;
    std::optional<std::string> Name;
    OutputCharset Charset = OutputCharset::Utf8;
    // The reference formats cannot hold C1 controls; the script and the click link can.
    bool WantReferences = true;
    // With these, the click link is written too.
    std::optional<ClickLinkOptions> Click;
};

struct EncodeOutputs
{
    std::string MailtoText;
    std::string MailtoPlain;
    std::string UnicodeText;
    std::string UnicodePlain;
    std::string LinkText;
    std::string LinkPlain;
    std::array<std::string, 7> ScriptLines;
    std::string ClickLink; // with EncodeArguments::Click only
    std::string ClickUrl;  // the URL it opens (UTF-8)
};

// The engine's outputs for the arguments; on an error (one line naming the argument and the
// position) outputs is left empty.
Status EncodeArgumentsToOutputs(const EncodeArguments& arguments, EncodeOutputs& outputs);

// Windows-1252 bytes as UTF-8 (for JSON, which holds only Unicode text).
std::string Windows1252BytesToUtf8(const std::string& bytes);

} // namespace tarnwerk::cli
