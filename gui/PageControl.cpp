#include "gui/PageControl.h"

#include <commctrl.h>

namespace gui
{

namespace
{
// The frame of the page area inside the page control (96 dots per inch): the page is inset by 4
// at the sides and the bottom, and the row of tab buttons takes the top 28.
constexpr int kPageInset = 4;
constexpr int kTabRowHeight = 28;

// The accelerator of a caption: the letter after a single "&" (upper-cased), or 0.
char Accelerator(const std::string& caption)
{
    for (size_t i = 0; i + 1 < caption.size(); ++i)
    {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] == '&')
        {
            ++i;
            continue;
        }
        return static_cast<char>(reinterpret_cast<UINT_PTR>(
            CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<unsigned char>(caption[i + 1]))))));
    }
    return 0;
}
} // namespace

Status PageControl::Create(const BuildContext& context)
{
    if (Status created = CreateWindowFor(
            context, {WC_TABCONTROLA, WS_VISIBLE | WS_TABSTOP | TCS_BUTTONS | TCS_FLATBUTTONS | TCS_FOCUSONBUTTONDOWN});
        !created.Ok())
        return created;
    const Bounds& b = context.bounds;
    const int inset = context.scale(kPageInset);
    const int row = context.scale(kTabRowHeight);
    pageRect_ = RECT{b.left + inset, b.top + row, b.left + b.width - inset, b.top + b.height - inset};
    // With buttons the tab control draws no frame round the pages: only its tab row is its own.
    HRGN region = CreateRectRgn(0, 0, b.width, row);
    if (!region)
        return LastError("CreateRectRgn", name_);
    SetWindowRgn(hwnd_, region, FALSE); // the window owns the region from here on
    return {};
}

HWND PageControl::ChildParentWindow() const
{
    return GetParent(hwnd_);
}

RECT PageControl::PageRect() const
{
    return pageRect_;
}

int PageControl::AddPage(TabSheet& page)
{
    const int index = PageCount();
    std::string caption = page.Caption();
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    if (SendMessageA(hwnd_, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != index)
        return -1;
    pages_.push_back(&page);
    if (active_ < 0)
    {
        active_ = 0;
        ShowActivePage(false);
    }
    return index;
}

void PageControl::SetPageCaption(int index, const std::string& caption)
{
    std::string text = caption;
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageA(hwnd_, TCM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void PageControl::SetActivePageIndex(int index)
{
    if (index < 0 || index >= PageCount())
        EndProgram(name_ + ": no page " + std::to_string(index));
    SendMessageA(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    active_ = index;
    ShowActivePage(false);
}

void PageControl::SelectNextPage(bool forward)
{
    if (PageCount() == 0)
        return;
    const int next = (active_ + (forward ? 1 : PageCount() - 1)) % PageCount();
    SendMessageA(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
    active_ = next;
    ShowActivePage(true);
}

bool PageControl::SelectByAccelerator(char letter)
{
    if (!IsWindowVisible(hwnd_) || !IsWindowEnabled(hwnd_))
        return false;
    const char wanted = static_cast<char>(reinterpret_cast<UINT_PTR>(
        CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<unsigned char>(letter))))));
    for (int i = 0; i < PageCount(); ++i)
    {
        if (Accelerator(pages_[static_cast<size_t>(i)]->Caption()) != wanted)
            continue;
        ::SetFocus(hwnd_);
        SetActivePageIndex(i);
        return true;
    }
    return false;
}

bool PageControl::ContainsFocus(HWND focus) const
{
    if (!focus)
        return false;
    if (focus == hwnd_)
        return true;
    for (TabSheet* page : pages_)
        if (IsChild(page->Handle(), focus))
            return true;
    return false;
}

void PageControl::ShowActivePage(bool moveFocus)
{
    HWND focus = GetFocus();
    bool focusOnOldPage = false;
    for (TabSheet* page : pages_)
        if (page->PageIndex() != active_ && IsChild(page->Handle(), focus))
            focusOnOldPage = true;

    TabSheet& shown = Page(active_);
    SetWindowPos(shown.Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    for (TabSheet* page : pages_)
        if (page != &shown)
            ShowWindow(page->Handle(), SW_HIDE);

    // A control of a page that is hidden cannot keep the focus: it goes to the first control of
    // the page shown (or the tab row when that page has none).
    if (focusOnOldPage || (moveFocus && focus != hwnd_ && ContainsFocus(focus)))
    {
        HWND first = GetNextDlgTabItem(shown.Handle(), nullptr, FALSE);
        ::SetFocus(first && IsChild(shown.Handle(), first) ? first : hwnd_);
    }
}

bool PageControl::OnNotify(NMHDR& header, LRESULT& result)
{
    if (header.code == TCN_SELCHANGE)
    {
        const int index = static_cast<int>(SendMessageA(hwnd_, TCM_GETCURSEL, 0, 0));
        if (index >= 0 && index < PageCount())
        {
            active_ = index;
            ShowActivePage(false);
        }
        result = 0;
        return true;
    }
    return false;
}

Status TabSheet::Create(const BuildContext& context)
{
    pageControl_ = dynamic_cast<PageControl*>(context.parent);
    if (!pageControl_)
        EndProgram(name_ + ": a page belongs to a page control");
    const RECT area = pageControl_->PageRect();
    BuildContext placed = context;
    placed.bounds = Bounds{area.left, area.top, area.right - area.left, area.bottom - area.top};
    // Hidden until its page control shows it; a container the dialog keyboard walks into.
    if (Status created =
            CreateWindowFor(placed, WindowClass{"gui.TabSheet", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT}.Own());
        !created.Ok())
        return created;
    index_ = pageControl_->AddPage(*this);
    if (index_ < 0)
        return LastError("TCM_INSERTITEM", name_);
    return {};
}

Status TabSheet::SetCaption(const std::string& caption)
{
    Status set = Control::SetCaption(caption);
    pageControl_->SetPageCaption(index_, caption);
    return set;
}

void TabSheet::PaintContent(HDC dc, const RECT& client)
{
    FillRect(dc, &client, ColourBrush());
}

} // namespace gui
