#include "cli/EncodeCommand.h"

#include "cli/Text.h"
#include "encoder/CodePoints.h"
#include "encoder/Encoder.h"

#include <cstdio>

namespace tarnwerk::cli
{
namespace
{

constexpr std::string_view kEncodedScheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";

std::string Describe(char32_t codePoint)
{
    // The longest result is "U+", eight hex digits and the terminator, 11 bytes. Shorter values
    // are padded to four digits: 0x41 gives U+0041, 0x1F600 gives U+1F600.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

// Checks one argument: well-formed UTF-8, and (where references are wanted or the code page is
// Windows-1252) no C1 control. Gives the argument's Windows-1252 bytes in bytes1252.
std::optional<std::string> Validate(const std::string& value, const char* what, const EncodeArguments& arguments,
                                    std::string& bytes1252)
{
    std::size_t position = 0;
    for (std::size_t i = 0; i < value.size();)
    {
        ++position;
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8At(value, i, codePoint);
        if (length == 0)
            return std::string(what) + ": not valid UTF-8 at byte offset " + std::to_string(i);
        const std::string shown = value.substr(i, length);
        if (arguments.Charset == OutputCharset::Windows1252)
        {
            const int byte = CodePointToWindows1252(codePoint);
            if (byte < 0 || (codePoint >= 0x80 && codePoint <= 0x9F))
                return std::string(what) + ": " + Describe(codePoint) +
                       (codePoint >= 0x80 && codePoint <= 0x9F ? "" : " \"" + shown + "\"") + " at character " +
                       std::to_string(position) + " has no Windows-1252 character";
            bytes1252.push_back(static_cast<char>(byte));
        }
        else if (arguments.WantReferences && codePoint >= 0x80 && codePoint <= 0x9F)
        {
            return std::string(what) + ": " + Describe(codePoint) + " at character " + std::to_string(position) +
                   " is a C1 control, which no character reference writes faithfully";
        }
        i += length;
    }
    return std::nullopt;
}

} // namespace

std::string Windows1252BytesToUtf8(const std::string& bytes)
{
    return Windows1252ToUtf8(bytes).Utf8;
}

EncodeOutcome EncodeArgumentsToOutputs(const EncodeArguments& arguments)
{
    EncodeOutcome outcome;
    EncodeRequest request;
    std::string address;
    std::string subject;
    std::string name;
    if (auto error = Validate(arguments.Address, "address", arguments, address))
        return {error, {}};
    if (arguments.Subject)
    {
        if (auto error = Validate(*arguments.Subject, "--subject", arguments, subject))
            return {error, {}};
    }
    if (arguments.Name)
    {
        if (auto error = Validate(*arguments.Name, "--name", arguments, name))
            return {error, {}};
    }
    const bool windows1252 = arguments.Charset == OutputCharset::Windows1252;
    request.Address = windows1252 ? address : arguments.Address;
    request.SubjectEnabled = arguments.Subject.has_value();
    request.Subject = windows1252 ? subject : arguments.Subject.value_or("");
    request.NameEnabled = arguments.Name.has_value();
    request.Name = windows1252 ? name : arguments.Name.value_or("");

    const EncodeResult result = Encode(request);
    if (result.Status == EncodeStatus::EmptyAddress)
        return {std::string("address: empty; there is nothing to encode"), {}};

    EncodeOutputs& out = outcome.Outputs;
    out.MailtoPlain = result.MailtoPlain;
    out.UnicodePlain = result.UnicodePlain;
    out.LinkPlain = result.LinkPlain;
    out.ScriptLines = result.JavaScriptLines;
    if (windows1252)
    {
        out.MailtoText = result.MailtoText;
        out.UnicodeText = result.UnicodeText;
        out.LinkText = result.LinkText;
        return outcome;
    }
    // The same composition as the engine's, with one reference per code point. The plain Unicode
    // text is the address followed by the subject query.
    const std::string subjectQuery = result.UnicodePlain.substr(request.Address.size());
    const std::string encodedAddress = EncodeCodePointRefs(request.Address).Text;
    const std::string encodedSubject = EncodeCodePointRefs(subjectQuery).Text;
    const std::string encodedName = result.NameEnabled ? EncodeCodePointRefs(request.Name).Text : encodedAddress;
    out.UnicodeText = encodedAddress + encodedSubject;
    out.MailtoText = std::string(kEncodedScheme) + out.UnicodeText;
    out.LinkText = "<a href=\"" + out.MailtoText + "\">" + encodedName + "</a>";
    return outcome;
}

} // namespace tarnwerk::cli
