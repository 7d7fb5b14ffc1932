#include "encoder/JavaScriptSnippet.h"

#include <utility>

namespace tarnwerk
{
namespace
{

// The script's two kinds of literal. Lines 3 and 4 are double-quoted, and line 5 writes their values
// into a double-quoted href; line 5's own literal is single-quoted, and the link text in it stands
// between the tags as markup.
enum class Literal
{
    HrefPart,
    LinkMarkup
};

// Appends text so that the literal reads back exactly as typed and the page shows and links it so:
// - the backslash and the literal's delimiter get a backslash; CR and LF (which would end the literal
//   with a syntax error and split the script's line) are written as \r and \n;
// - "</" becomes "<\/" so that no typed "</script>" ends the script element early;
// - "@" becomes \x40, which the browser reads as "@" but a harvester scanning the page source does not;
// - in an href part, "&" and the double quote become &amp; and &quot;, which the HTML parser gives
//   back instead of reading a reference or ending the attribute (so that quote needs no backslash).
// Each byte is mapped once, so no escape is escaped again. Other text is copied unchanged.
void AppendLiteralText(std::string& out, std::string_view text, Literal literal)
{
    const bool hrefPart = literal == Literal::HrefPart;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (hrefPart && c == '&')
        {
            out.append("&amp;");
        }
        else if (hrefPart && c == '"')
        {
            out.append("&quot;");
        }
        else if (c == '\\' || (!hrefPart && c == '\''))
        {
            out.push_back('\\');
            out.push_back(c);
        }
        else if (c == '@')
        {
            out.append("\\x40");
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

// Room for the text as typed; the few bytes that need an escape grow the line.
std::string Line(std::string_view head, std::string_view text, Literal literal, std::string_view tail)
{
    std::string line;
    line.reserve(head.size() + text.size() + tail.size());
    line.append(head);
    AppendLiteralText(line, text, literal);
    line.append(tail);
    return line;
}

} // namespace

std::array<std::string, 7> BuildJavaScriptSnippet(std::string_view Address, std::string_view SubjectQuery,
                                                  bool NameEnabled, std::string_view Name)
{
    // Split at the first "@"; without one the whole address is the domain.
    const std::size_t at = Address.find('@');
    const std::string_view localPart = at == std::string_view::npos ? std::string_view{} : Address.substr(0, at);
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
        linkLine = Line(linkHead, Name, Literal::LinkMarkup, linkTail);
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
        Line("   var prefix =\"", localPart, Literal::HrefPart, "\";"),
        Line("   var domain =\"", domainValue, Literal::HrefPart, "\";"),
        std::move(linkLine),
        "//-->",
        "</script>",
    };
}

} // namespace tarnwerk
