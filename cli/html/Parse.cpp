#include "cli/html/Parse.h"

#include "cli/html/Nodes.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <gumbo.h>
#include <limits>
#include <new>
#include <pthread.h>
#include <vector>

namespace tarnwerk::cli
{

// The parse's memory. The parser allocates through these: what it holds at the end is released
// in one pass over a list, not by the parser's own release (which recurses once per level of
// nesting, past the stack on a deep page), and a failed allocation ends the parse (the parser
// does not check what it allocates).
class ParseMemory
{
public:
    ParseMemory() = default;
    ParseMemory(const ParseMemory&) = delete;
    ParseMemory& operator=(const ParseMemory&) = delete;
    ~ParseMemory()
    {
        for (Block* block = head_.Next; block != &head_;)
        {
            Block* next = block->Next;
            std::free(block);
            block = next;
        }
    }

    void* Allocate(std::size_t size) noexcept
    {
        if (size > std::numeric_limits<std::size_t>::max() - sizeof(Block))
            return nullptr;
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (block == nullptr)
            return nullptr;
        block->Prev = &head_;
        block->Next = head_.Next;
        head_.Next->Prev = block;
        head_.Next = block;
        return block + 1;
    }
    void Deallocate(void* pointer) noexcept
    {
        if (pointer == nullptr)
            return;
        Block* block = static_cast<Block*>(pointer) - 1;
        block->Prev->Next = block->Next;
        block->Next->Prev = block->Prev;
        std::free(block);
    }

    std::jmp_buf* failed = nullptr; // where a failed allocation returns to

private:
    // Before each allocation, keeping what follows it aligned for any type.
    struct alignas(std::max_align_t) Block
    {
        Block* Prev;
        Block* Next;
    };
    Block head_{&head_, &head_};
};

namespace
{

void* ArenaAllocate(void* memory, std::size_t size)
{
    auto* self = static_cast<ParseMemory*>(memory);
    void* block = self->Allocate(size);
    // Out of the parser's C frames straight to the parse's start: nothing there to unwind, and
    // what the parser had made is in the pool, which goes with the failed parse.
    if (block == nullptr)
        std::longjmp(*self->failed, 1);
    return block;
}

void ArenaDeallocate(void* memory, void* pointer)
{
    static_cast<ParseMemory*>(memory)->Deallocate(pointer);
}

// The bytes of this thread's stack below the caller's frame (the stack grows down here); 0 where
// the thread cannot say. The bounds are asked once per thread (for the main thread the C library
// reads them from /proc).
std::size_t StackLeft()
{
    struct Bounds
    {
        std::uintptr_t Low = 0;
        std::size_t Size = 0;
    };
    static thread_local const Bounds bounds = [] {
        Bounds found;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return found;
        void* lowest = nullptr;
        if (pthread_attr_getstack(&attributes, &lowest, &found.Size) == 0)
            found.Low = reinterpret_cast<std::uintptr_t>(lowest);
        else
            found.Size = 0;
        pthread_attr_destroy(&attributes);
        return found;
    }();
    const char here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    return at > bounds.Low && at - bounds.Low <= bounds.Size ? at - bounds.Low : 0;
}

// One parse into memory; throws std::bad_alloc when memory runs out on the way.
GumboOutput* ParseWith(ParseMemory& memory, std::string_view utf8)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ArenaAllocate;
    options.deallocator = &ArenaDeallocate;
    options.userdata = &memory;
    // Without a limit the parser keeps every parse error with a copy of the open elements: a
    // page of 20,000 unclosed tags took gigabytes.
    options.max_errors = 0;
    std::jmp_buf failed;
    memory.failed = &failed;
    GumboOutput* volatile output = nullptr;
    if (setjmp(failed) == 0)
        output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    memory.failed = nullptr;
    if (output == nullptr)
        throw std::bad_alloc();
    return output;
}

} // namespace

ParsedHtml::ParsedHtml(std::string_view utf8) : source_(utf8), memory_(std::make_unique<ParseMemory>())
{
    // The parser itself recurses over a subtree it drops (the body that a <frameset> replaces),
    // one frame of some 32 bytes per level. A page nests no deeper than twice its tags (each
    // element needs a "<", the parser adds a few and rebuilds formatting elements): a page with
    // more of them than this thread's stack may hold is parsed on a thread with a stack for that.
    const std::size_t levels = 2 * static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '<')) + 64;
    constexpr std::size_t kBytesPerLevel = 64;
    constexpr std::size_t kOwnStack = 1024 * 1024; // for the parse besides the recursion
    if (levels * kBytesPerLevel + kOwnStack <= StackLeft())
    {
        output_ = ParseWith(*memory_, utf8);
        return;
    }
    struct Job
    {
        ParseMemory* Memory;
        std::string_view Text;
        GumboOutput* Output;
    } job{memory_.get(), utf8, nullptr};
    const auto parse = [](void* argument) -> void* {
        Job& work = *static_cast<Job*>(argument);
        try
        {
            work.Output = ParseWith(*work.Memory, work.Text);
        }
        catch (const std::bad_alloc&)
        {
            work.Output = nullptr;
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0;
    started = started && pthread_attr_setstacksize(&attributes, levels * kBytesPerLevel + kOwnStack) == 0 &&
              pthread_create(&thread, &attributes, parse, &job) == 0;
    pthread_attr_destroy(&attributes);
    // No stack of that size (the memory or a limit on it): the page is one the memory does not hold.
    if (!started || pthread_join(thread, nullptr) != 0 || job.Output == nullptr)
        throw std::bad_alloc();
    output_ = job.Output;
}

// The tree goes with memory_, whole (no gumbo_destroy_output: it recurses over the tree).
ParsedHtml::~ParsedHtml() = default;

void ParsedHtml::ForEachMeta(const std::function<void(const MetaElement&)>& visit) const
{
    std::vector<const GumboNode*> stack{output_->document};
    while (!stack.empty())
    {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_DOCUMENT && !IsElement(node))
            continue;
        if (IsElement(node) && node->v.element.tag == GUMBO_TAG_META)
        {
            const GumboVector& attributes = node->v.element.attributes;
            MetaElement meta;
            meta.Offset = static_cast<std::uint32_t>(node->v.element.start_pos.offset);
            meta.End = meta.Offset + static_cast<std::uint32_t>(node->v.element.original_tag.length);
            if (const GumboAttribute* a = gumbo_get_attribute(&attributes, "charset"))
                meta.Charset = a->value;
            if (const GumboAttribute* a = gumbo_get_attribute(&attributes, "http-equiv"))
                meta.HttpEquiv = a->value;
            if (const GumboAttribute* a = gumbo_get_attribute(&attributes, "content"))
                meta.Content = a->value;
            visit(meta);
        }
        const GumboVector& children = Children(node);
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

} // namespace tarnwerk::cli
