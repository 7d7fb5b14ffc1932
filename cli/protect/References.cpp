#include "cli/protect/References.h"

#include "cli/core/Text.h"
#include "encoder/CodePoints.h"
#include "encoder/Encoder.h"

namespace tarnwerk::cli
{
namespace
{

// Browsers replace the references 128..159 by Windows-1252 characters where that code page has
// one; those code points cannot be written as references.
bool RemappedByBrowsers(char32_t codePoint)
{
    return IsC1Control(codePoint) && Windows1252ToCodePoint(static_cast<unsigned char>(codePoint)) != codePoint;
}

} // namespace

std::string PageReferences(std::string_view utf8, Charset charset, bool keepHighBytes)
{
    std::string out;
    out.reserve(6 * utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
    {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8At(utf8, i, codePoint);
        if (length == 0)
        {
            // Not UTF-8: the browser reads U+FFFD there.
            AppendCodePointRef(out, 0xFFFD);
            ++i;
            continue;
        }
        if (charset == Charset::Windows1252)
        {
            const int byte = CodePointToWindows1252(codePoint);
            if (byte >= 0x80 && keepHighBytes)
                out.push_back(static_cast<char>(byte));
            else if (byte >= 0)
                out.append(EncodeCharRefs(std::string(1, static_cast<char>(byte))));
            else
                AppendCodePointRef(out, codePoint);
        }
        else if (RemappedByBrowsers(codePoint))
        {
            out.append(utf8.substr(i, length));
        }
        else
        {
            AppendCodePointRef(out, codePoint);
        }
        i += length;
    }
    return out;
}

} // namespace tarnwerk::cli
