#include "gui/Clipboard.h"

#include <cstring>

namespace gui
{

namespace
{

// The program's texts for the clipboard failures, as the user reads them in the error box.
constexpr const char* kCannotOpen = "Zwischenablage kann nicht geöffnet werden";
constexpr const char* kNoMemory = "Nicht genügend Speicher für die Zwischenablage";

// The clipboard is open for exactly the lifetime of this object, if it could be opened.
class OpenedClipboard
{
public:
    // One attempt only: the holder is another program, and waiting for it would freeze the window.
    explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~OpenedClipboard()
    {
        if (open_)
            CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool Open() const { return open_; }

private:
    bool open_;
};

// A global memory block until the clipboard takes it over.
class TextBlock
{
public:
    explicit TextBlock(std::string_view text) : memory_(GlobalAlloc(GMEM_MOVEABLE, text.size() + 1))
    {
        if (memory_ == nullptr)
            return;
        void* bytes = GlobalLock(memory_);
        if (bytes == nullptr)
        {
            GlobalFree(memory_);
            memory_ = nullptr;
            return;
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

Status SetClipboardText(HWND owner, std::string_view bytes)
{
    const auto zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    // The memory first: when it fails, the clipboard has not even been opened.
    TextBlock block(bytes);
    if (!block.Get())
        return Status::Failure(kNoMemory);
    OpenedClipboard clipboard(owner);
    if (!clipboard.Open())
        return Status::Failure(kCannotOpen);
    if (!EmptyClipboard())
        return Status::Failure("Zwischenablage kann nicht geleert werden");
    if (SetClipboardData(CF_TEXT, block.Get()) == nullptr)
        return Status::Failure("Text kann nicht in die Zwischenablage gestellt werden");
    block.Released();
    return {};
}

} // namespace gui
