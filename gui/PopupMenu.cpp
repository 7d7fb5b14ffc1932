#include "gui/PopupMenu.h"

#include <stdexcept>

namespace gui
{

PopupMenu::~PopupMenu()
{
    if (menu_)
        DestroyMenu(menu_);
}

void PopupMenu::Create(const BuildContext&)
{
    menu_ = CreatePopupMenu();
    Check(menu_ != nullptr, "CreatePopupMenu(" + name_ + ")");
}

UINT PopupMenu::AddItem(MenuItem& item, const std::string& caption)
{
    const UINT id = static_cast<UINT>(items_.size()) + 1; // 0 is "nothing chosen"
    Check(AppendMenuA(menu_, MF_STRING, id, caption.c_str()) != FALSE, "AppendMenu(" + item.Name() + ")");
    items_.push_back(&item);
    return id;
}

void PopupMenu::Popup(int x, int y, HWND owner)
{
    const UINT id = static_cast<UINT>(TrackPopupMenuEx(
        menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, owner, nullptr));
    // Post nothing: with TPM_RETURNCMD the choice comes back here, not as WM_COMMAND.
    if (id >= 1 && id <= items_.size())
        items_[id - 1]->Click();
}

void MenuItem::Create(const BuildContext& context)
{
    menu_ = dynamic_cast<PopupMenu*>(context.parent);
    if (!menu_)
        throw std::logic_error(name_ + ": a menu item belongs to a popup menu");
    caption_ = context.row.caption ? context.row.caption : "";
    id_ = menu_->AddItem(*this, caption_);
}

void MenuItem::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Check(ModifyMenuA(menu_->Handle(), id_, MF_BYCOMMAND | MF_STRING, id_, caption_.c_str()) != FALSE,
          "ModifyMenu(" + name_ + ")");
}

void MenuItem::Click()
{
    Fire(onClick_);
}

} // namespace gui
