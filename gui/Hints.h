// The hints of one form: one tooltip control, one tool per control that shows a hint. The first
// frame needs no hint, so the tooltip control and its tools are made when the mouse first moves
// over the form (or when someone asks for the tooltip's window), not while the form is built.
#pragma once

#include "gui/Win32.h"

#include <string>
#include <vector>

namespace gui
{

class Hints
{
public:
    Hints() = default;
    Hints(const Hints&) = delete;
    Hints& operator=(const Hints&) = delete;
    ~Hints();

    // The part of a hint that is shown: everything before the first "|".
    static std::string ShownPart(const std::string& hint);

    void Create(HWND owner) { owner_ = owner; }
    void Add(HWND tool, const std::string& hint);
    void Update(HWND tool, const std::string& hint);

    // Whether the tooltip is still to be made.
    bool Waiting() const { return !realised_ && owner_; }
    // A mouse message of a window of the form: the first one makes the tooltip and hands it the
    // message, which the tooltip's own subclass of the tool did not see.
    void MouseMoved(const MSG& message);
    // Makes the tooltip control and its tools, once. A failure leaves the form without hints.
    Status Realise();
    // The tooltip control (made now if it was not yet).
    HWND Handle();

private:
    struct Tool
    {
        HWND window;
        std::string shown;
    };

    HWND owner_ = nullptr;
    HWND tooltip_ = nullptr;
    bool realised_ = false;
    std::vector<Tool> tools_;
};

} // namespace gui
