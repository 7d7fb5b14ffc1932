// The baseline of the tarnwerk-cli benchmark: the parsers alone over the same files, with the same
// work split (one file per task, as many threads as asked), reading each file and parsing it: the
// HTML parser for pages, expat for feeds (*.xml), nlohmann-json for the search index (*.json).
// Usage: cli_parse_only JOBS FILE...
#include <expat.h>
#include <gumbo.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::size_t CountNodes(const GumboNode* node)
{
    std::size_t count = 1;
    const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                  : (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
                                      ? &node->v.element.children
                                      : nullptr;
    if (children != nullptr)
    {
        for (unsigned i = 0; i < children->length; ++i)
            count += CountNodes(static_cast<const GumboNode*>(children->data[i]));
    }
    return count;
}

bool EndsWith(const std::string& text, const char* end)
{
    const std::size_t length = std::char_traits<char>::length(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// Counts what the parser reports, so that nothing of its work can be left out.
std::size_t ParseXml(const std::string& bytes)
{
    std::size_t elements = 0;
    XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
    XML_SetUserData(parser, &elements);
    XML_SetStartElementHandler(parser,
                               [](void* count, const char*, const char**) { ++*static_cast<std::size_t*>(count); });
    XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    XML_ParserFree(parser);
    return elements;
}

// Parses the whole text, building nothing (as check reads JSON).
std::size_t ParseJson(const std::string& bytes)
{
    return nlohmann::json::accept(bytes) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: cli_parse_only JOBS FILE...\n");
        return 2;
    }
    const unsigned jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    std::vector<std::string> pages(argv + 2, argv + argc);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> nodes{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < pages.size(); i = next++)
        {
            // Read as tarnwerk-cli reads a page: one read into a string of the file's size.
            std::string bytes;
            if (FILE* file = std::fopen(pages[i].c_str(), "rb"))
            {
                std::fseek(file, 0, SEEK_END);
                bytes.resize(static_cast<std::size_t>(std::ftell(file)));
                std::fseek(file, 0, SEEK_SET);
                bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
                std::fclose(file);
            }
            if (EndsWith(pages[i], ".xml"))
            {
                nodes += ParseXml(bytes);
                continue;
            }
            if (EndsWith(pages[i], ".json"))
            {
                nodes += ParseJson(bytes);
                continue;
            }
            GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.data(), bytes.size());
            nodes += CountNodes(output->document);
            gumbo_destroy_output(&kGumboDefaultOptions, output);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < jobs; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
    std::printf("%zu pages, %zu nodes\n", pages.size(), nodes.load());
    return 0;
}
