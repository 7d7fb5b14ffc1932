#include "cli/protect/Click.h"

#include "cli/core/Text.h"
#include "cli/levels/TopLevelDomains.h"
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
    return !FindRealAddresses(utf8, true).empty();
}

// The text with its %HH escapes decoded, as a mail program reads a mailto: URL.
std::string PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0)
        {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool IsSchemeCharacter(char c, bool first)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// What RFC 6068 lets stand in an address or a field's value unescaped (its qchar, less "?", "/"
// and "=", which some mail programs read as ending the field); bytes beyond ASCII stay too.
bool StaysInMailtoUrl(char c, bool inAddress)
{
    if (static_cast<unsigned char>(c) >= 0x80)
        return true;
    if (IsAsciiAlnum(static_cast<unsigned char>(c)))
        return true;
    switch (c)
    {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case ':':
        return true;
    case '@':
        return inAddress;
    default:
        return false;
    }
}

void AppendMailtoPart(std::string& out, std::string_view text, bool inAddress)
{
    for (const char c : text)
    {
        if (StaysInMailtoUrl(c, inAddress))
        {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back("0123456789ABCDEF"[static_cast<unsigned char>(c) >> 4]);
        out.push_back("0123456789ABCDEF"[static_cast<unsigned char>(c) & 0x0F]);
    }
}

// Hyphens between two characters as U+2011, the hyphen no line breaks at.
std::string WithoutBreakAtHyphens(std::string_view label)
{
    std::string out;
    out.reserve(label.size() + 8);
    for (std::size_t i = 0; i < label.size(); ++i)
    {
        const bool inWord =
            label[i] == '-' && i > 0 && i + 1 < label.size() && label[i - 1] != ' ' && label[i + 1] != ' ';
        if (inWord)
            out.append("\xE2\x80\x91");
        else
            out.push_back(label[i]);
    }
    return out;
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
        if (HoldsAddress(*value) || HoldsAddress(PercentDecoded(*value)))
            return Status::Failure(what + ": holds an address, which the click link keeps out of the page");
        return {};
    };
    Status status = check(options.Label, "--label", "a link needs a text that names it");
    if (status.Ok())
        status = check(options.Fallback, "--fallback", "give the URL of a contact page");
    if (status.Ok() && options.Fallback)
    {
        const std::string scheme = UrlScheme(*options.Fallback);
        if (scheme == "javascript" || scheme == "vbscript" || scheme == "data")
            status = Status::Failure("--fallback: a " + scheme +
                                     ": URL runs in the page or is a document of its own; give the URL of a contact "
                                     "page");
    }
    return status;
}

Status CheckClickProtection(const ClickProtection& options)
{
    if (Status status = CheckClickOptions(options.Link); !status.Ok())
        return status;
    const std::string& url = options.DecoderUrl;
    if (!IsValidUtf8(url))
        return Status::Failure("--decoder-url: not valid UTF-8");
    if (HoldsAddress(url) || HoldsAddress(PercentDecoded(url)))
        return Status::Failure("--decoder-url: holds an address, which the click link keeps out of the page");
    const std::string scheme = UrlScheme(url);
    if (scheme == "javascript" || scheme == "vbscript" || scheme == "data")
        return Status::Failure("--decoder-url: a " + scheme +
                               ": URL is no file of the site; give the decoder's URL on the site, e.g. "
                               "/tarnwerk-decode.js");
    return {};
}

std::string UrlScheme(std::string_view url)
{
    // As the URL parser reads it: C0 controls and blanks around it go, tabs and line breaks inside.
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20)
        url.remove_prefix(1);
    std::string scheme;
    for (const char c : url)
    {
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ':')
            return scheme.empty() ? std::string() : scheme;
        if (!IsSchemeCharacter(c, scheme.empty()))
            return {};
        scheme.push_back(AsciiLower(c));
    }
    return {};
}

bool NamesOtherOrigin(std::string_view url)
{
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20)
        url.remove_prefix(1);
    std::string start;
    for (const char c : url.substr(0, 8))
    {
        if (c != '\t' && c != '\n' && c != '\r')
            start.push_back(c);
    }
    const bool twoSlashes =
        start.size() >= 2 && (start[0] == '/' || start[0] == '\\') && (start[1] == '/' || start[1] == '\\');
    return twoSlashes || !UrlScheme(url).empty();
}

std::string ClickLinkText(std::string_view text, const ClickLinkOptions& options)
{
    if (!text.empty() && !HoldsAddress(text))
        return std::string(text);
    return options.Label ? WithoutBreakAtHyphens(*options.Label) : std::string(kDefaultClickLabel);
}

std::string ClickMailtoUrl(std::string_view address, const std::optional<std::string>& subject)
{
    std::string url = "mailto:";
    AppendMailtoPart(url, address, true);
    if (subject)
    {
        url.append("?subject=");
        AppendMailtoPart(url, *subject, false);
    }
    return url;
}

std::string ClickHrefReplacement(std::string_view mailtoUrl, const ClickLinkOptions& options, Charset charset)
{
    const std::string href = options.Fallback ? EscapeHtml(*options.Fallback, charset) : std::string(kNoFallbackHref);
    return "\"" + href + "\" " + std::string(kClickAttribute) + "=\"" + ClickStoredForm(mailtoUrl) + "\"";
}

std::string ClickAttributesWithoutHref(std::string_view mailtoUrl)
{
    return "role=\"link\" tabindex=\"0\" " + std::string(kClickAttribute) + "=\"" + ClickStoredForm(mailtoUrl) + "\"";
}

std::string ClickLink(std::string_view mailtoUrl, std::string_view text, const ClickLinkOptions& options,
                      Charset charset, std::string_view name, bool underBase)
{
    const std::string named = name.empty() ? std::string() : " aria-label=\"" + EscapeHtml(name, charset) + "\"";
    const std::string attributes = underBase && !options.Fallback
                                       ? ClickAttributesWithoutHref(mailtoUrl)
                                       : "href=" + ClickHrefReplacement(mailtoUrl, options, charset);
    return "<a " + attributes + named + ">" + EscapeHtml(text, charset) + "</a>";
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
