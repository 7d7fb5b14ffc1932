// The popup menu and its items, in the standard look of the system's menus. Popup() tracks the
// menu and runs the click event of the item chosen.
#pragma once

#include "gui/Component.h"

#include <vector>

namespace gui
{

class MenuItem;

class PopupMenu : public Component
{
public:
    PopupMenu() = default;
    ~PopupMenu() override;

    Kind GetKind() const override { return Kind::PopupMenu; }
    HMENU Handle() const { return menu_; }

    // Opens the menu at (x, y) in screen coordinates, owned by `owner`; returns when it closes.
    void Popup(int x, int y, HWND owner);

    // Used by the items.
    UINT AddItem(MenuItem& item, const std::string& caption); // the item's id; 0 when the menu takes none

protected:
    Status Create(const BuildContext& context) override;

private:
    HMENU menu_ = nullptr;
    std::vector<MenuItem*> items_;
};

class MenuItem : public Component
{
public:
    Kind GetKind() const override { return Kind::MenuItem; }
    const std::string& Caption() const { return caption_; }
    Status SetCaption(const std::string& caption);
    // Runs the click event, as choosing the item does.
    void Click();

protected:
    Status Create(const BuildContext& context) override;

private:
    friend class PopupMenu;
    PopupMenu* menu_ = nullptr;
    UINT id_ = 0;
    std::string caption_;
};

} // namespace gui
