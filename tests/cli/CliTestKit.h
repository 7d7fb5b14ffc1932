// Shared by the command-line companion's tests: fixture pages, and a page's tree as the parser
// reads it written out as text, to compare two pages' documents.
#pragma once

#include "cli/core/Page.h"
#include "cli/html/PageLoad.h"
#include "cli/kinds/HtmlPage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gumbo.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwerk::test
{

inline std::string FixturePath(const std::string& name)
{
    return std::string(TARNWERK_CLI_FIXTURES) + "/" + name;
}

inline std::string ReadFixture(const std::string& name)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The fixture pages (.html) that the program reads, in name order: every one of the folder but
// those it refuses to load, which are there to be refused.
inline const std::vector<std::string>& ReadablePages()
{
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> names;
        for (const std::filesystem::directory_entry& entry :
             std::filesystem::directory_iterator(std::string(TARNWERK_CLI_FIXTURES)))
        {
            const std::string name = entry.path().filename().string();
            tarnwerk::cli::Page page;
            if (entry.path().extension() == ".html" && tarnwerk::cli::LoadPage(ReadFixture(name), page).Ok())
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        if (names.size() < 20)
            throw std::runtime_error("the fixture folder holds too few pages: " + std::to_string(names.size()));
        return names;
    }();
    return pages;
}

// The readable pages whose document TreeOf can compare: all but those with raw control characters
// in an attribute, which the HTML5 parser of these tests reads as U+FFFD where browsers keep them
// (browser_property.py compares those pages in Chromium).
inline std::vector<std::string> PagesTheTreeJudges()
{
    std::vector<std::string> pages = ReadablePages();
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const std::string& name) {
                                   return name == "href-control-characters.html" ||
                                          name == "href-windows-1252-undefined-bytes.html";
                               }),
                pages.end());
    return pages;
}

// Every harvester level, the lowest first.
inline std::vector<tarnwerk::cli::Level> AllLevels()
{
    std::vector<tarnwerk::cli::Level> levels;
    for (int n = 0; n <= tarnwerk::cli::Number(tarnwerk::cli::Level::Highest); ++n)
        levels.push_back(static_cast<tarnwerk::cli::Level>(n));
    return levels;
}

inline tarnwerk::cli::Page LoadOrFail(std::string bytes)
{
    tarnwerk::cli::Page page;
    if (const tarnwerk::cli::Status status = tarnwerk::cli::LoadPage(std::move(bytes), page); !status.Ok())
        throw std::runtime_error("page not read: " + status.Message());
    return page;
}

// Every node of the document in tree order with its decoded text and attribute values: two pages
// that give the same lines have the same document for a browser.
inline void WriteTree(const GumboNode* node, std::string& out, int depth = 0)
{
    const std::string indent(static_cast<std::size_t>(depth), ' ');
    switch (node->type)
    {
    case GUMBO_NODE_DOCUMENT:
        for (unsigned i = 0; i < node->v.document.children.length; ++i)
            WriteTree(static_cast<const GumboNode*>(node->v.document.children.data[i]), out, depth);
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = node->v.element;
        out += indent + "<" + gumbo_normalized_tagname(e.tag);
        if (e.tag == GUMBO_TAG_UNKNOWN)
        {
            GumboStringPiece name = e.original_tag;
            gumbo_tag_from_original_text(&name);
            out += std::string(name.data, name.length);
        }
        for (unsigned i = 0; i < e.attributes.length; ++i)
        {
            const GumboAttribute* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            out += std::string(" ") + a->name + "=[" + a->value + "]";
        }
        out += ">\n";
        // A JSON data block reads as the value it parses to: two spellings of one value are one.
        const GumboAttribute* type = gumbo_get_attribute(&e.attributes, "type");
        if (e.tag == GUMBO_TAG_SCRIPT && type != nullptr &&
            std::string_view(type->value).find("json") != std::string_view::npos && e.children.length == 1)
        {
            const nlohmann::json value =
                nlohmann::json::parse(static_cast<const GumboNode*>(e.children.data[0])->v.text.text, nullptr, false);
            if (!value.is_discarded())
            {
                out += indent + " json[" + value.dump() + "]\n";
                return;
            }
        }
        for (unsigned i = 0; i < e.children.length; ++i)
            WriteTree(static_cast<const GumboNode*>(e.children.data[i]), out, depth + 1);
        return;
    }
    case GUMBO_NODE_COMMENT:
        out += indent + "comment[" + node->v.text.text + "]\n";
        return;
    default:
        out += indent + "text[" + node->v.text.text + "]\n";
        return;
    }
}

inline std::string TreeOf(const tarnwerk::cli::Page& page)
{
    const std::string_view text = page.Text();
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    std::string tree;
    WriteTree(output->document, tree);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return tree;
}

} // namespace tarnwerk::test
