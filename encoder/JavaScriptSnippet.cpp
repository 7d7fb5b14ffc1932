#include "encoder/JavaScriptSnippet.h"

#include <utility>

namespace tarnwerk
{
namespace
{

// Appends text so that, inside a string literal delimited by quote, it reads back exactly as typed:
// the backslash and the delimiter get a backslash, and CR and LF (which would end the literal with
// a syntax error and split the script's line) are written as \r and \n. "</" becomes "<\/" so that
// no typed "</script>" ends the script element early. Other text is copied unchanged.
void AppendLiteralText(std::string& out, std::string_view text, char quote)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\\' || c == quote)
        {
            out.push_back('\\');
            out.push_back(c);
        }
        else if (c == '\r')
        {
            out.append("\\r");
        }
        else if (c == '\n')
        {
            out.append("\\n");
        }
        else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/')
        {
            out.append("<\\");
        }
        else
        {
            out.push_back(c);
        }
    }
}

// The worst case of AppendLiteralText is two bytes per byte.
std::string Line(std::string_view head, std::string_view text, char quote, std::string_view tail)
{
    std::string line;
    line.reserve(head.size() + 2 * text.size() + tail.size());
    line.append(head);
    AppendLiteralText(line, text, quote);
    line.append(tail);
    return line;
}

} // namespace

std::array<std::string, 7> BuildJavaScriptSnippet(std::string_view Address, std::string_view SubjectQuery,
                                                  bool NameEnabled, std::string_view Name)
{
    // Split at the first "@"; without one the whole address is the domain.
    const std::size_t at = Address.find('@');
    const std::string_view localPart =
        at == std::string_view::npos ? std::string_view{} : Address.substr(0, at);
    const std::string_view domainPart = at == std::string_view::npos ? Address : Address.substr(at + 1);

    // The domain value is escaped as one text, so a "</" across its two pieces is caught as well.
    std::string domainValue;
    domainValue.reserve(domainPart.size() + SubjectQuery.size());
    domainValue.append(domainPart).append(SubjectQuery);

    constexpr std::string_view linkHead = "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'\\\">";
    constexpr std::string_view linkTail = "</a>');";
    std::string linkLine;
    if (NameEnabled)
    {
        linkLine = Line(linkHead, Name, '\'', linkTail);
    }
    else
    {
        // Not escaped: this text ends the literal, inserts the local part and reopens the literal.
        linkLine.reserve(linkHead.size() + 10 + linkTail.size());
        linkLine.append(linkHead).append("'+prefix+'").append(linkTail);
    }

    return {
        "<script language=\"JavaScript\">",
        "<!--",
        Line("   var prefix =\"", localPart, '"', "\";"),
        Line("   var domain =\"", domainValue, '"', "\";"),
        std::move(linkLine),
        "//-->",
        "</script>",
    };
}

} // namespace tarnwerk
