/*
 * Wraps a system popup menu whose items register themselves with it and get their click events
 * from it. The menu must be created before its items, since each appends itself through AddItem
 * while it is built. The id handed out there links the system's entry to the item object, both for
 * the choice made in Popup and for later caption changes.
 */
#include "gui/PopupMenu.h"

namespace gui
{

PopupMenu::~PopupMenu()
{
    if (menu_)
        DestroyMenu(menu_);
}

Status PopupMenu::Create(const BuildContext&)
{
    menu_ = CreatePopupMenu();
    if (!menu_)
        return LastError("CreatePopupMenu", name_);
    return {};
}

UINT PopupMenu::AddItem(MenuItem& item, const std::string& caption)
{
    // Ids follow the order of adding: the third item finds two stored, gets id 3 and is found
    // again at items_[2].
    const UINT id = static_cast<UINT>(items_.size()) + 1; // 0 is "nothing chosen"
    if (!AppendMenuA(menu_, MF_STRING, id, caption.c_str()))
        return 0;
    // Stored only after the append succeeded, so a refused item leaves no gap between ids and
    // positions.
    items_.push_back(&item);
    return id;
}

void PopupMenu::Popup(int x, int y, HWND owner)
{
    const UINT id = static_cast<UINT>(
        TrackPopupMenuEx(menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, owner, nullptr));
    // Post nothing: with TPM_RETURNCMD the choice comes back here, not as WM_COMMAND.
    if (id >= 1 && id <= items_.size())
        items_[id - 1]->Click();
}

Status MenuItem::Create(const BuildContext& context)
{
    menu_ = dynamic_cast<PopupMenu*>(context.parent);
    if (!menu_)
        EndProgram(name_ + ": a menu item belongs to a popup menu");
    caption_ = context.row.caption ? context.row.caption : "";
    id_ = menu_->AddItem(*this, caption_);
    if (id_ == 0)
        return LastError("AppendMenu", name_);
    return {};
}

Status MenuItem::SetCaption(const std::string& caption)
{
    caption_ = caption;
    if (!ModifyMenuA(menu_->Handle(), id_, MF_BYCOMMAND | MF_STRING, id_, caption_.c_str()))
        return LastError("ModifyMenu", name_);
    return {};
}

void MenuItem::Click()
{
    Fire(onClick_);
}

} // namespace gui
