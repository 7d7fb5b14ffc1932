#include "gui/Clipboard.h"

#include <cstring>
#include <stdexcept>

namespace gui
{

namespace
{

// The clipboard is open for exactly the lifetime of this object.
class OpenedClipboard
{
public:
    explicit OpenedClipboard(HWND owner)
    {
        // One attempt only: the holder is another program, and waiting for it would freeze the window.
        if (!OpenClipboard(owner))
            throw std::runtime_error("Zwischenablage kann nicht geöffnet werden");
    }
    ~OpenedClipboard() { CloseClipboard(); }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

// A global memory block until the clipboard takes it over.
class TextBlock
{
public:
    explicit TextBlock(std::string_view text) : memory_(GlobalAlloc(GMEM_MOVEABLE, text.size() + 1))
    {
        if (memory_ == nullptr)
            throw std::runtime_error("Nicht genügend Speicher für die Zwischenablage");
        void* bytes = GlobalLock(memory_);
        if (bytes == nullptr)
        {
            GlobalFree(memory_);
            throw std::runtime_error("Nicht genügend Speicher für die Zwischenablage");
        }
        std::memcpy(bytes, text.data(), text.size());
        static_cast<char*>(bytes)[text.size()] = '\0';
        GlobalUnlock(memory_);
    }
    ~TextBlock()
    {
        if (memory_ != nullptr)
            GlobalFree(memory_);
    }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    HGLOBAL Get() const { return memory_; }
    void Released() { memory_ = nullptr; } // the clipboard owns it now

private:
    HGLOBAL memory_;
};

} // namespace

void SetClipboardText(HWND owner, std::string_view bytes)
{
    const auto zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    // The memory first: when it fails, the clipboard has not even been opened.
    TextBlock block(bytes);
    OpenedClipboard clipboard(owner);
    if (!EmptyClipboard())
        throw std::runtime_error("Zwischenablage kann nicht geleert werden");
    if (SetClipboardData(CF_TEXT, block.Get()) == nullptr)
        throw std::runtime_error("Text kann nicht in die Zwischenablage gestellt werden");
    block.Released();
}

std::string GetClipboardText(HWND owner)
{
    OpenedClipboard clipboard(owner);
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data == nullptr)
        return {};
    const SIZE_T size = GlobalSize(data);
    const char* bytes = static_cast<const char*>(GlobalLock(data));
    if (bytes == nullptr)
        return {};
    std::string text(bytes, strnlen(bytes, size));
    GlobalUnlock(data);
    return text;
}

} // namespace gui
