#include "cli/protect/ClickNames.h"

#include "cli/core/Text.h"
#include "cli/levels/TopLevelDomains.h"
#include "cli/protect/Click.h"

#include <algorithm>
#include <map>

namespace tarnwerk::cli
{
namespace
{

// ---- where a match is only part of what the text says

char32_t CodePointAt(std::string_view text, std::size_t i, std::size_t& length)
{
    char32_t c = 0xFFFD;
    length = DecodeUtf8At(text, i, c);
    if (length == 0)
        length = 1;
    return c;
}

std::size_t StartBefore(std::string_view text, std::size_t i)
{
    std::size_t j = i - 1;
    while (j > 0 && i - j < 4 && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
        --j;
    return j;
}

// The characters RFC 5322 takes in a local part that the harvesters' pattern does not.
bool IsOtherAtext(char32_t c)
{
    return c < 0x80 && std::string_view("!#$&'*/=?^`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

AddressMatch RunAround(std::string_view text, const AddressMatch& match)
{
    AddressMatch run = match;
    while (run.Begin > 0)
    {
        const std::size_t before = StartBefore(text, run.Begin);
        std::size_t length = 0;
        const char32_t c = CodePointAt(text, before, length);
        if (!IsOtherAtext(c) && !IsLetterOrDigit(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-')
            break;
        run.Begin = before;
    }
    while (run.Begin < match.Begin)
    {
        std::size_t length = 0;
        if (IsLetterOrDigit(CodePointAt(text, run.Begin, length)))
            break;
        run.Begin += length;
    }
    while (run.End < text.size())
    {
        std::size_t length = 0;
        const char32_t c = CodePointAt(text, run.End, length);
        if (IsLetterOrDigit(c) || c == '_')
        {
            run.End += length;
            continue;
        }
        std::size_t nextLength = 0;
        if ((c == '.' || c == '-') && run.End + 1 < text.size() &&
            IsLetterOrDigit(CodePointAt(text, run.End + 1, nextLength)))
        {
            run.End += 1 + nextLength;
            continue;
        }
        break;
    }
    return run;
}

// ---- names that tell several click links apart

namespace
{

bool IsContextBlock(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return true;
    if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (node->v.element.tag)
    {
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return true;
    default:
        return false;
    }
}

bool IsHtml(const GumboNode* node, GumboTag tag)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
           node->v.element.tag == tag;
}

const GumboVector& ChildrenOf(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

void AppendText(const GumboNode* node, const Mark& mark, std::string& out)
{
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty())
    {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE)
        {
            const std::string_view text = n->v.text.text;
            const std::vector<AddressMatch> matches =
                n == mark.Node ? FindRealAddresses(text, mark.Unicode) : std::vector<AddressMatch>();
            if (n == mark.Node && mark.Match == kFirstPiece)
            {
                out.append(mark.Before);
                out.push_back('\x01');
            }
            else if (mark.Match < matches.size())
            {
                out.append(text.substr(0, matches[mark.Match].Begin));
                out.push_back('\x01');
                out.append(text.substr(matches[mark.Match].End));
            }
            else
            {
                out.append(text);
            }
            continue;
        }
        if (n == mark.Node)
        {
            out.push_back('\x01');
            continue;
        }
        if ((n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) || IsHtml(n, GUMBO_TAG_SCRIPT) ||
            IsHtml(n, GUMBO_TAG_STYLE))
            continue;
        const GumboVector& children = ChildrenOf(n);
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

// Blanks made one, the punctuation that joins it to the address cut off, at most some words:
// the words nearest the address (the end of what stands before it, the start of what follows).
std::string Cleaned(std::string_view text, bool keepEnd)
{
    std::string out;
    for (const char c : text)
    {
        if (IsHtmlBlank(c) || c == '\x01' || c == '\x02')
        {
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        }
        else
        {
            out.push_back(c);
        }
    }
    // ASCII punctuation, and the en and em dash, at either end.
    const auto cutAtEnd = [&](bool back) {
        for (const std::string_view dash : {std::string_view("\xE2\x80\x93"), std::string_view("\xE2\x80\x94")})
        {
            if (out.size() >= 3 && (back ? out.compare(out.size() - 3, 3, dash) : out.compare(0, 3, dash)) == 0)
                return std::size_t{3};
        }
        const char c = back ? out.back() : out.front();
        return std::string_view(" :;,.-()[]/|").find(c) != std::string_view::npos ? std::size_t{1} : std::size_t{0};
    };
    for (std::size_t n = 0; !out.empty() && (n = cutAtEnd(true)) > 0;)
        out.erase(out.size() - n);
    for (std::size_t n = 0; !out.empty() && (n = cutAtEnd(false)) > 0;)
        out.erase(0, n);
    constexpr std::size_t kMost = 60;
    if (out.size() > kMost)
    {
        if (keepEnd)
        {
            const std::size_t space = out.find(' ', out.size() - kMost);
            out.erase(0, space == std::string::npos ? out.size() : space + 1);
        }
        else
        {
            const std::size_t space = out.rfind(' ', kMost);
            out.erase(space == std::string::npos ? 0 : space);
        }
    }
    if (!FindRealAddresses(out, true).empty() || !IsValidUtf8(out))
        return {};
    // Words, not only marks: a quote or a bracket tells no link from another.
    for (std::size_t i = 0, length = 0; i < out.size(); i += length)
    {
        if (IsLetterOrDigit(CodePointAt(out, i, length)))
            return out;
    }
    return {};
}

// What stands around the mark in a block's text: the words before it in its sentence (back to
// another address), else those after it.
std::string SentenceAround(std::string text, bool unicode)
{
    // Every other address stands apart like a sentence's end.
    const std::vector<AddressMatch> others = FindRealAddresses(text, unicode);
    for (auto it = others.rbegin(); it != others.rend(); ++it)
        text.replace(it->Begin, it->End - it->Begin, "\x02");
    const std::size_t mark = text.find('\x01');
    if (mark == std::string::npos)
        return {};
    const auto endsSentence = [&](std::size_t i) {
        return text[i] == '\x02' || text[i] == '\x01' ||
               ((text[i] == '.' || text[i] == '!' || text[i] == '?') && i + 1 < text.size() &&
                IsHtmlBlank(text[i + 1]));
    };
    std::size_t begin = mark;
    while (begin > 0 && !endsSentence(begin - 1))
        --begin;
    std::string before = Cleaned(std::string_view(text).substr(begin, mark - begin), true);
    if (!before.empty())
        return before;
    std::size_t end = mark + 1;
    while (end < text.size() && !endsSentence(end))
        ++end;
    return Cleaned(std::string_view(text).substr(mark + 1, end - mark - 1), false);
}

std::string TextOf(const GumboNode* node)
{
    std::string text;
    AppendText(node, {}, text);
    return text;
}

// What the page says about the link at mark: its table row's header, its definition term, or the
// words of its list item or sentence.
std::string ContextOf(const Mark& mark)
{
    for (const GumboNode* up = mark.Node->parent; up != nullptr && !IsHtml(up, GUMBO_TAG_TABLE); up = up->parent)
    {
        if ((IsHtml(up, GUMBO_TAG_TD) || IsHtml(up, GUMBO_TAG_TH)) && up->parent != nullptr &&
            IsHtml(up->parent, GUMBO_TAG_TR))
        {
            const GumboVector& cells = up->parent->v.element.children;
            for (unsigned i = 0; i < cells.length; ++i)
            {
                const auto* cell = static_cast<const GumboNode*>(cells.data[i]);
                if (cell != up && IsHtml(cell, GUMBO_TAG_TH))
                {
                    if (std::string header = Cleaned(TextOf(cell), false); !header.empty())
                        return header;
                    break;
                }
            }
            break;
        }
        if (IsHtml(up, GUMBO_TAG_DD) && up->parent != nullptr)
        {
            const GumboVector& siblings = ChildrenOf(up->parent);
            for (unsigned i = up->index_within_parent; i > 0; --i)
            {
                const auto* sibling = static_cast<const GumboNode*>(siblings.data[i - 1]);
                if (IsHtml(sibling, GUMBO_TAG_DT))
                {
                    if (std::string term = Cleaned(TextOf(sibling), false); !term.empty())
                        return term;
                    break;
                }
            }
            break;
        }
    }
    const GumboNode* block = mark.Node->parent;
    while (block != nullptr && block->parent != nullptr && !IsContextBlock(block))
        block = block->parent;
    if (block == nullptr)
        return {};
    std::string text;
    AppendText(block, mark, text);
    return SentenceAround(std::move(text), mark.Unicode);
}

} // namespace

void NameLabelledLinks(std::vector<Pending>& links, std::string_view label)
{
    std::map<std::string, std::size_t> numbers; // URL after the scheme, in the order of the page
    for (const Pending& link : links)
    {
        if (link.Labelled)
            numbers.emplace(ClickStoredForm(link.Url), numbers.size() + 1);
    }
    if (numbers.size() < 2)
        return;
    std::map<std::string, std::string> contextUrl; // a context, and the one URL that has it ("" for several)
    std::vector<std::string> contexts(links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        if (!links[i].Labelled)
            continue;
        contexts[i] = ContextOf(links[i].Context);
        const std::string url = ClickStoredForm(links[i].Url);
        const auto [it, inserted] = contextUrl.emplace(contexts[i], url);
        if (!inserted && it->second != url)
            it->second.clear();
    }
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        if (!links[i].Labelled)
            continue;
        const bool telling = !contexts[i].empty() && !contextUrl[contexts[i]].empty();
        links[i].Name = std::string(label) +
                        (telling ? ": " + contexts[i] : " " + std::to_string(numbers[ClickStoredForm(links[i].Url)]));
    }
}

bool OnlyAddresses(const GumboNode* link, bool unicode)
{
    std::string text = TextOf(link);
    const std::vector<AddressMatch> matches = FindRealAddresses(text, unicode);
    if (matches.empty())
        return false;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
    {
        const AddressMatch run = RunAround(text, *it);
        text.erase(run.Begin, run.End - run.Begin);
    }
    return std::all_of(text.begin(), text.end(), IsHtmlBlank);
}

} // namespace tarnwerk::cli
