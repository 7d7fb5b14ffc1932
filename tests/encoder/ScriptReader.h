// Independent readers for what the engine writes, used by the tests and the fuzz harness:
// character references back to bytes, and the script block's lines read the way a browser's
// JavaScript parser reads them, with the link they write read the way its HTML parser reads it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwerk::test
{

// Strictly a sequence of "&#" + decimal 0..255 without leading zeros + ";"; anything else fails.
inline std::optional<std::string> DecodeCharRefs(std::string_view text)
{
    std::string bytes;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        if (text.substr(pos, 2) != "&#")
            return std::nullopt;
        pos += 2;
        const std::size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 4)
            value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
        const std::size_t digits = pos - start;
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[start] == '0'))
            return std::nullopt;
        if (pos >= text.size() || text[pos] != ';')
            return std::nullopt;
        ++pos;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Replaces every well-formed reference in text by its byte and keeps all other text, which is
// how a browser shows an encoded text whose plain parts hold no "&".
inline std::string ResolveCharRefs(std::string_view text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t end = text.find(';', pos);
        if (text.substr(pos, 2) == "&#" && end != std::string_view::npos && end - pos <= 5)
        {
            if (auto byte = DecodeCharRefs(text.substr(pos, end - pos + 1)))
            {
                out += *byte;
                pos = end + 1;
                continue;
            }
        }
        out.push_back(text[pos++]);
    }
    return out;
}

inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the JavaScript string literal that starts with the quote at text[pos] (strict mode, as
// the language defines it) and leaves pos behind its closing quote. Bytes stand for themselves;
// escapes that name a code point above 255 cannot come from single-byte text and fail the read,
// as do an unclosed literal, a raw CR or LF, and legacy octal escapes.
inline std::optional<std::string> ReadStringLiteral(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size() || (text[pos] != '\'' && text[pos] != '"'))
        return std::nullopt;
    const char quote = text[pos++];
    std::string value;
    while (pos < text.size())
    {
        const char c = text[pos++];
        if (c == quote)
            return value;
        if (c == '\r' || c == '\n')
            return std::nullopt;
        if (c != '\\')
        {
            value.push_back(c);
            continue;
        }
        if (pos >= text.size())
            return std::nullopt;
        const char e = text[pos++];
        auto hex = [&](std::size_t count) -> std::optional<unsigned> {
            if (text.size() - pos < count)
                return std::nullopt;
            unsigned v = 0;
            for (std::size_t i = 0; i < count; ++i)
            {
                const int h = HexValue(text[pos + i]);
                if (h < 0)
                    return std::nullopt;
                v = v * 16 + static_cast<unsigned>(h);
            }
            pos += count;
            return v;
        };
        // The single-character escapes and what they stand for.
        constexpr std::string_view named = "b\bf\fn\nr\rt\tv\v";
        const std::size_t escape = named.find(e);
        if (escape != std::string_view::npos && escape % 2 == 0)
        {
            value.push_back(named[escape + 1]);
            continue;
        }
        switch (e)
        {
        case '\r': // line continuation: the backslash and the line break vanish
            if (pos < text.size() && text[pos] == '\n')
                ++pos;
            break;
        case '\n':
            break;
        case '0':
            if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                return std::nullopt;
            value.push_back('\0');
            break;
        case 'x':
        case 'u': {
            const auto v = hex(e == 'x' ? 2 : 4);
            if (!v || *v > 255)
                return std::nullopt;
            value.push_back(static_cast<char>(*v));
            break;
        }
        default:
            if (e >= '1' && e <= '9')
                return std::nullopt;
            value.push_back(e); // \' \" \\ \/ and every other character stand for themselves
            break;
        }
    }
    return std::nullopt;
}

// "   var <name> =" + one string literal + ";" and nothing else: the literal's value.
inline std::optional<std::string> ReadVarLine(std::string_view line, std::string_view name)
{
    const std::string head = "   var " + std::string(name) + " =";
    if (line.substr(0, head.size()) != head)
        return std::nullopt;
    std::size_t pos = head.size();
    auto value = ReadStringLiteral(line, pos);
    if (!value || line.substr(pos) != ";")
        return std::nullopt;
    return value;
}

// "   document.write(" + literals and the variables prefix and domain joined by "+" + ");":
// the text the browser writes into the page.
inline std::optional<std::string> EvaluateWriteLine(std::string_view line, std::string_view prefix,
                                                    std::string_view domain)
{
    constexpr std::string_view head = "   document.write(";
    if (line.substr(0, head.size()) != head)
        return std::nullopt;
    std::size_t pos = head.size();
    std::string written;
    for (;;)
    {
        if (line.substr(pos, 6) == "prefix")
        {
            written += prefix;
            pos += 6;
        }
        else if (line.substr(pos, 6) == "domain")
        {
            written += domain;
            pos += 6;
        }
        else if (auto literal = ReadStringLiteral(line, pos))
        {
            written += *literal;
        }
        else
        {
            return std::nullopt;
        }
        if (pos < line.size() && line[pos] == '+')
        {
            ++pos;
            continue;
        }
        break;
    }
    if (line.substr(pos) != ");")
        return std::nullopt;
    return written;
}

// The text of a double-quoted attribute value as the HTML parser reads it, for a value that holds
// "&" only as the start of &amp; or &quot;. Any other "&" (which the parser might take for another
// reference) and a raw double quote (which would end the value) fail the read.
inline std::optional<std::string> ReadQuotedAttributeValue(std::string_view text)
{
    std::string value;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        if (text[pos] == '"')
            return std::nullopt;
        if (text[pos] != '&')
        {
            value.push_back(text[pos++]);
        }
        else if (text.substr(pos, 5) == "&amp;")
        {
            value.push_back('&');
            pos += 5;
        }
        else if (text.substr(pos, 6) == "&quot;")
        {
            value.push_back('"');
            pos += 6;
        }
        else
        {
            return std::nullopt;
        }
    }
    return value;
}

struct WrittenLink
{
    std::string href; // as the browser reads the attribute
    std::string text; // as written: markup
};

// The link that the script's last line writes, "<a href=" + double quote + value + double quote +
// ">" + text + "</a>" and nothing else.
inline std::optional<WrittenLink> ReadWrittenLink(std::string_view written)
{
    constexpr std::string_view head = "<a href=\"";
    constexpr std::string_view tail = "</a>";
    if (written.substr(0, head.size()) != head)
        return std::nullopt;
    const std::size_t close = written.find('"', head.size());
    if (close == std::string_view::npos || written.substr(close, 2) != "\">")
        return std::nullopt;
    const std::size_t textStart = close + 2;
    if (written.size() < textStart + tail.size() || written.substr(written.size() - tail.size()) != tail)
        return std::nullopt;
    auto href = ReadQuotedAttributeValue(written.substr(head.size(), close - head.size()));
    if (!href)
        return std::nullopt;
    return WrittenLink{std::move(*href),
                       std::string(written.substr(textStart, written.size() - textStart - tail.size()))};
}

} // namespace tarnwerk::test
