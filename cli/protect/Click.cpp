#include "cli/protect/Click.h"

#include "cli/core/Text.h"
#include "cli/levels/Addresses.h"
#include "encoder/CodePoints.h"

#include <array>
#include <cstdint>

namespace tarnwerk::cli
{
namespace
{

#include "Decoder.inc"

constexpr std::string_view kScheme = "mailto:";
constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint8_t byte)
{
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

// FNV-1a over the bytes, a byte that came out zero set to one: a zero would leave every fourth
// byte of the URL as it is.
std::array<std::uint8_t, 4> KeyOf(std::string_view bytes)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    std::array<std::uint8_t, 4> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
    {
        key[i] = static_cast<std::uint8_t>(hash >> (24 - 8 * i));
        if (key[i] == 0)
            key[i] = 1;
    }
    return key;
}

std::string_view WithoutScheme(std::string_view mailtoUrl)
{
    const std::size_t colon = mailtoUrl.find(':');
    return colon == std::string_view::npos ? mailtoUrl : mailtoUrl.substr(colon + 1);
}

bool HoldsAddress(std::string_view utf8)
{
    return !FindAddresses(utf8, true).empty();
}

} // namespace

std::string_view ClickDecoder()
{
    return {kDecoderBytes, sizeof kDecoderBytes - 1};
}

std::string_view ClickDecoderIntegrity()
{
    return kDecoderIntegrity;
}

std::string ClickStoredForm(std::string_view mailtoUrl)
{
    const std::string_view url = WithoutScheme(mailtoUrl);
    const std::array<std::uint8_t, 4> key = KeyOf(url);
    std::string out;
    out.reserve(2 * (key.size() + url.size()));
    for (const std::uint8_t byte : key)
        AppendHex(out, byte);
    for (std::size_t i = 0; i < url.size(); ++i)
        AppendHex(out, static_cast<std::uint8_t>(url[i]) ^ key[i % key.size()]);
    return out;
}

Status CheckClickOptions(const ClickLinkOptions& options)
{
    const auto check = [](const std::optional<std::string>& value, const std::string& what,
                          const char* emptyHelp) -> Status {
        if (!value)
            return {};
        if (!IsValidUtf8(*value))
            return Status::Failure(what + ": not valid UTF-8");
        if (value->empty())
            return Status::Failure(what + ": empty; " + emptyHelp);
        if (HoldsAddress(*value))
            return Status::Failure(what + ": holds an address, which the click link keeps out of the page");
        return {};
    };
    Status status = check(options.Label, "--label", "a link needs a text that names it");
    if (status.Ok())
        status = check(options.Fallback, "--fallback", "give the URL of a contact page");
    return status;
}

std::string ClickLinkText(std::string_view text, const ClickLinkOptions& options)
{
    if (!text.empty() && !HoldsAddress(text))
        return std::string(text);
    return options.Label ? *options.Label : std::string(kDefaultClickLabel);
}

std::string ClickHrefReplacement(std::string_view mailtoUrl, const ClickLinkOptions& options, Charset charset)
{
    const std::string href = options.Fallback ? EscapeHtml(*options.Fallback, charset) : std::string(kNoFallbackHref);
    return "\"" + href + "\" " + std::string(kClickAttribute) + "=\"" + ClickStoredForm(mailtoUrl) + "\"";
}

std::string ClickLink(std::string_view mailtoUrl, std::string_view text, const ClickLinkOptions& options,
                      Charset charset)
{
    return "<a href=" + ClickHrefReplacement(mailtoUrl, options, charset) + ">" + EscapeHtml(text, charset) + "</a>";
}

std::string EscapeHtml(std::string_view utf8, Charset charset)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
    {
        const char c = utf8[i];
        if (c == '&')
            out.append("&amp;");
        else if (c == '<')
            out.append("&lt;");
        else if (c == '>')
            out.append("&gt;");
        else if (c == '"')
            out.append("&quot;");
        else if (static_cast<unsigned char>(c) < 0x80 || charset == Charset::Utf8)
            out.push_back(c);
        else
        {
            char32_t codePoint = 0xFFFD;
            const std::size_t length = DecodeUtf8At(utf8, i, codePoint);
            AppendCodePointRef(out, codePoint);
            i += length == 0 ? 1 : length;
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace tarnwerk::cli
