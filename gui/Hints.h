// The hints of one form: one tooltip control, one tool per control that shows a hint.
#pragma once

#include "gui/Win32.h"

#include <string>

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

    Status Create(HWND owner);
    Status Add(HWND tool, const std::string& hint);
    void Update(HWND tool, const std::string& hint);
    HWND Handle() const { return tooltip_; }

private:
    HWND owner_ = nullptr;
    HWND tooltip_ = nullptr;
};

} // namespace gui
