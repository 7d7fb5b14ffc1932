// The page as the HTML5 parser reads it: one parse of a text, in memory of its own, and the
// page's meta elements.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct GumboInternalOutput;

namespace tarnwerk::cli
{

struct MetaElement
{
    std::optional<std::string> Charset;
    std::optional<std::string> HttpEquiv;
    std::optional<std::string> Content;
    std::uint32_t Offset = 0;
    std::uint32_t End = 0; // after its start tag
};

class ParseMemory;

// Owns one parse of a UTF-8 text; the text must outlive it (the tree points into it). The parser
// keeps no parse errors (the tool reads none); the tree lives in memory of its own that goes at
// once, not node by node; a page that could nest deeply is parsed with a stack for its depth.
// Throws std::bad_alloc when the memory (or a stack that size) runs out.
class ParsedHtml
{
public:
    explicit ParsedHtml(std::string_view utf8);
    ~ParsedHtml();
    ParsedHtml(const ParsedHtml&) = delete;
    ParsedHtml& operator=(const ParsedHtml&) = delete;

    void ForEachMeta(const std::function<void(const MetaElement&)>& visit) const;
    const GumboInternalOutput* Output() const { return output_; }
    std::string_view Source() const { return source_; }

private:
    std::string_view source_;
    std::unique_ptr<ParseMemory> memory_;
    GumboInternalOutput* output_ = nullptr;
};

// The parse of a page's text, made when first asked for; LoadPage hands over the one it made on
// the way (reading the charset declaration can parse a UTF-8 page whole).
class PageParse
{
public:
    explicit PageParse(std::string_view utf8, std::unique_ptr<const ParsedHtml> made = nullptr)
        : text_(utf8), parsed_(std::move(made))
    {
    }
    const ParsedHtml& Html()
    {
        if (parsed_ == nullptr)
            parsed_ = std::make_unique<const ParsedHtml>(text_);
        return *parsed_;
    }
    // Frees the parse once nothing reads it any more (a later Html() parses again).
    void Release() { parsed_.reset(); }

private:
    std::string_view text_;
    std::unique_ptr<const ParsedHtml> parsed_;
};

} // namespace tarnwerk::cli
