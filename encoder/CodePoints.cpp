/*
 * Turns UTF-8 text into decimal character references, and converts single code points to and from
 * UTF-8. The encoder decodes one sequence at a time, appends its reference and advances by the
 * length the decoder returned, so a length of 0 has to end the loop. It stops at the first bad
 * sequence or C1 control and reports the offset instead of skipping it.
 */
#include "encoder/CodePoints.h"

namespace tarnwerk
{

// Needs offset < text.size(), since the lead byte is read before any length check. Returns 0 on
// failure and leaves codePoint untouched.
std::size_t DecodeUtf8At(std::string_view text, std::size_t offset, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t left = text.size() - offset;
    const unsigned lead = byte(offset);
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    }
    else
    {
        // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and
        // 0xF5 upwards would exceed 0x10FFFF.
        return 0;
    }
    if (left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        const unsigned next = byte(offset + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        // E2 82 AC: 0x2, then 0x82, then 0x20AC.
        value = value << 6 | (next & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 AF yields 0x2F, below 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// Doesn't check its input: a surrogate would be written as three bytes that DecodeUtf8At rejects.
void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out.push_back(static_cast<char>(codePoint));
    }
    else if (codePoint < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else if (codePoint < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | codePoint >> 18));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

void AppendCodePointRef(std::string& out, char32_t codePoint)
{
    char digits[8];
    std::size_t n = 0;
    // Digits come out lowest first, hence the reversed copy below. The n == 0 test gives zero its
    // one digit; 0x10FFFF needs seven.
    for (char32_t rest = codePoint; n == 0 || rest != 0; rest /= 10)
        digits[n++] = static_cast<char>('0' + rest % 10);
    out.append("&#");
    while (n > 0)
        out.push_back(digits[--n]);
    out.push_back(';');
}

CodePointRefs EncodeCodePointRefs(std::string_view utf8)
{
    CodePointRefs result;
    // Most pages' addresses are ASCII: six bytes per input byte covers them in one allocation.
    result.Text.reserve(6 * utf8.size());
    for (std::size_t offset = 0; offset < utf8.size();)
    {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8At(utf8, offset, codePoint);
        if (length == 0 || IsC1Control(codePoint))
        {
            result.Status = length == 0 ? CodePointStatus::InvalidUtf8 : CodePointStatus::C1Control;
            result.ErrorOffset = offset;
            result.CodePoint = length == 0 ? 0 : codePoint;
            // Drops the references already built, so a failure never carries partial text.
            result.Text.clear();
            return result;
        }
        AppendCodePointRef(result.Text, codePoint);
        offset += length;
    }
    return result;
}

} // namespace tarnwerk
