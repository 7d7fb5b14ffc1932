#include "cli/edge/EncodeCommand.h"

#include "cli/core/Text.h"
#include "encoder/CodePoints.h"
#include "encoder/Encoder.h"

#include <cstdio>

namespace tarnwerk::cli
{
namespace
{

std::string Describe(char32_t codePoint)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

// The position (from 1) of the character at a byte offset of well-formed UTF-8 before it.
std::size_t CharacterAt(std::string_view utf8, std::size_t offset)
{
    std::size_t position = 1;
    for (std::size_t i = 0; i < offset; ++i)
        position += (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    return position;
}

// One argument's Windows-1252 bytes: the desktop program's engine takes the code page's bytes.
Status ToWindows1252(const std::string& value, const char* what, std::string& bytes)
{
    for (std::size_t i = 0, position = 1; i < value.size(); ++position)
    {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8At(value, i, codePoint);
        if (length == 0)
            return Status::Failure(std::string(what) + ": not valid UTF-8 at byte offset " + std::to_string(i));
        const int byte = CodePointToWindows1252(codePoint);
        // The five bytes without a character map back to their C1 controls, which are no
        // Windows-1252 characters all the same.
        if (byte < 0 || IsC1Control(codePoint))
            return Status::Failure(std::string(what) + ": " + Describe(codePoint) +
                                   (IsC1Control(codePoint) ? "" : " \"" + value.substr(i, length) + "\"") +
                                   " at character " + std::to_string(position) + " has no Windows-1252 character");
        bytes.push_back(static_cast<char>(byte));
        i += length;
    }
    return {};
}

const char* ArgumentName(EncodeField field)
{
    switch (field)
    {
    case EncodeField::Address:
        return "address";
    case EncodeField::Subject:
        return "--subject";
    case EncodeField::Name:
        return "--name";
    }
    return "address";
}

// The engine's request for the arguments: their bytes in the charset, with the reference style.
Status MakeRequest(const EncodeArguments& arguments, EncodeRequest& request)
{
    request.SubjectEnabled = arguments.Subject.has_value();
    request.NameEnabled = arguments.Name.has_value();
    if (arguments.Charset == OutputCharset::Utf8)
    {
        request.References = arguments.WantReferences ? ReferenceStyle::CodePoints : ReferenceStyle::Utf8Unreferenced;
        request.Address = arguments.Address;
        request.Subject = arguments.Subject.value_or("");
        request.Name = arguments.Name.value_or("");
        return {};
    }
    request.References = ReferenceStyle::Windows1252Bytes;
    Status status = ToWindows1252(arguments.Address, "address", request.Address);
    if (status.Ok() && arguments.Subject)
        status = ToWindows1252(*arguments.Subject, "--subject", request.Subject);
    if (status.Ok() && arguments.Name)
        status = ToWindows1252(*arguments.Name, "--name", request.Name);
    return status;
}

// The engine's error as one line naming the argument and the position.
Status Explain(const EncodeRequest& request, const EncodeResult& result)
{
    const char* what = ArgumentName(result.ErrorField);
    const std::string& text = result.ErrorField == EncodeField::Address   ? request.Address
                              : result.ErrorField == EncodeField::Subject ? request.Subject
                                                                          : request.Name;
    if (result.Status == EncodeStatus::InvalidUtf8)
        return Status::Failure(std::string(what) + ": not valid UTF-8 at byte offset " +
                               std::to_string(result.ErrorOffset));
    return Status::Failure(std::string(what) + ": " + Describe(result.ErrorCodePoint) + " at character " +
                           std::to_string(CharacterAt(text, result.ErrorOffset)) +
                           " is a C1 control, which no character reference writes faithfully");
}

} // namespace

std::string Windows1252BytesToUtf8(const std::string& bytes)
{
    return Windows1252ToUtf8(bytes).Utf8;
}

Status EncodeArgumentsToOutputs(const EncodeArguments& arguments, EncodeOutputs& outputs)
{
    outputs = EncodeOutputs{};
    if (arguments.Click)
    {
        if (Status status = CheckClickOptions(*arguments.Click); !status.Ok())
            return status;
    }
    EncodeRequest request;
    if (Status status = MakeRequest(arguments, request); !status.Ok())
        return status;
    const EncodeResult result = Encode(request);
    if (result.Status == EncodeStatus::EmptyAddress)
        return Status::Failure("address: empty; there is nothing to encode");
    if (result.Status != EncodeStatus::Ok)
        return Explain(request, result);
    outputs.MailtoText = result.MailtoText;
    outputs.MailtoPlain = result.MailtoPlain;
    outputs.UnicodeText = result.UnicodeText;
    outputs.UnicodePlain = result.UnicodePlain;
    outputs.LinkText = result.LinkText;
    outputs.LinkPlain = result.LinkPlain;
    outputs.ScriptLines = result.JavaScriptLines;
    if (arguments.Click)
    {
        // The click link opens the Mailto page's address and subject, as code points whatever the
        // page's charset, the subject escaped as RFC 6068 asks, so that it reaches the mail program whole.
        const bool windows1252 = arguments.Charset == OutputCharset::Windows1252;
        const std::string url =
            ClickMailtoUrl(arguments.Address, result.SubjectEnabled ? arguments.Subject : std::nullopt);
        const std::string text = result.NameEnabled ? *arguments.Name : arguments.Address;
        outputs.ClickUrl = url;
        outputs.ClickLink = ClickLink(url, ClickLinkText(text, *arguments.Click), *arguments.Click,
                                      windows1252 ? Charset::Windows1252 : Charset::Utf8);
    }
    return {};
}

} // namespace tarnwerk::cli
