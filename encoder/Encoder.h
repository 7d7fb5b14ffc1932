// The encoding engine: turns what the user typed into every text the result pages show.
// Byte strings in, byte strings out; one byte is one character of the ANSI code page.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwerk
{

enum class EncodeStatus
{
    Ok,
    EmptyAddress,
    // CodePoints and Utf8Unreferenced only: a field is not well-formed UTF-8, or (CodePoints)
    // holds a C1 control, which no reference writes faithfully. ErrorField and ErrorOffset say where.
    InvalidUtf8,
    C1Control
};

// How the references are written.
enum class ReferenceStyle
{
    // One reference per byte of the ANSI code page: the desktop program's texts.
    Windows1252Bytes,
    // The fields are UTF-8, one reference per code point.
    CodePoints,
    // The fields are UTF-8 and no reference is wanted: the texts with references stay empty, the
    // plain texts and the script are written (a C1 control is fine there).
    Utf8Unreferenced
};

enum class EncodeField
{
    Address,
    Subject,
    Name
};

// Filled by the main window from its three edit fields and two check boxes, taken as they stand.
struct EncodeRequest
{
    std::string Address;
    bool SubjectEnabled = false;
    std::string Subject;
    bool NameEnabled = false;
    std::string Name;
    ReferenceStyle References = ReferenceStyle::Windows1252Bytes;
};

struct EncodeResult
{
    // With any status but Ok nothing is computed: the switches are the request's, every text is empty.
    EncodeStatus Status = EncodeStatus::Ok;
    // InvalidUtf8 and C1Control: the field, the byte offset in it, and for C1Control the code point.
    // The fields are checked in the order address, subject, name, each before the address is
    // found empty.
    EncodeField ErrorField = EncodeField::Address;
    std::size_t ErrorOffset = 0;
    char32_t ErrorCodePoint = 0;
    // The switches after normalisation: false when the request's switch was on but its text was blank.
    bool SubjectEnabled = false;
    bool NameEnabled = false;
    std::string UnicodeText;
    std::string UnicodePlain;
    std::string MailtoText;
    std::string MailtoPlain;
    std::string LinkText;
    std::string LinkPlain;
    std::array<std::string, 7> JavaScriptLines;
};

// Every byte as an HTML decimal character reference, "&#" + value + ";", nothing in between:
// "abc" gives "&#97;&#98;&#99;". n bytes give between 4n and 6n bytes.
std::string EncodeCharRefs(std::string_view text);

EncodeResult Encode(const EncodeRequest& request);

} // namespace tarnwerk
