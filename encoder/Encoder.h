// The encoding engine: turns what the user typed into every text the result pages show.
// Byte strings in, byte strings out; one byte is one character of the ANSI code page.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarnwerk
{

enum class EncodeStatus
{
    Ok,
    EmptyAddress
};

// Filled by the main window from its three edit fields and two check boxes, taken as they stand.
struct EncodeRequest
{
    std::string Address;
    bool SubjectEnabled = false;
    std::string Subject;
    bool NameEnabled = false;
    std::string Name;
};

struct EncodeResult
{
    // With EmptyAddress nothing is computed: the switches are the request's, every text is empty.
    EncodeStatus Status = EncodeStatus::Ok;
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
