// The page control: a tab control with a row of flat buttons, and its pages. The pages are
// container windows beside the tab control (children of the same parent, below it in z-order),
// so Tab reaches the tab row first and then the controls of the page shown; hidden pages are not
// visible, so their controls are skipped. The tab control's window is cut to its tab row so that
// it never paints over the page.
#pragma once

#include "gui/Component.h"

#include <vector>

namespace gui
{

class TabSheet;

class PageControl : public Control
{
public:
    Kind GetKind() const override { return Kind::PageControl; }

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TabSheet& Page(int index) const { return *pages_.at(static_cast<size_t>(index)); }
    // -1 when there is no page.
    int ActivePageIndex() const { return active_; }
    void SetActivePageIndex(int index);
    // The next page (or the previous one), wrapping around; the focus follows when it was on the old page.
    void SelectNextPage(bool forward);
    // Alt with a page's accelerator letter: shows that page and focuses the tab row.
    bool SelectByAccelerator(char letter);
    // The focus is on the tab row or on a control of one of the pages.
    bool ContainsFocus(HWND focus) const;

    HWND ChildParentWindow() const override;

    // Used by the pages.
    int AddPage(TabSheet& page); // the index of the page; -1 when the tab control takes no item
    void SetPageCaption(int index, const std::string& caption);
    // The area of a page in the parent's client coordinates.
    RECT PageRect() const;

protected:
    Status Create(const BuildContext& context) override;
    bool OnNotify(NMHDR& header, LRESULT& result) override;

private:
    void ShowActivePage(bool moveFocus);

    std::vector<TabSheet*> pages_;
    int active_ = -1;
    RECT pageRect_{};
};

class TabSheet : public Control
{
public:
    Kind GetKind() const override { return Kind::TabSheet; }
    Status SetCaption(const std::string& caption) override;
    PageControl& PageControlOf() const { return *pageControl_; }
    int PageIndex() const { return index_; }
    void PaintContent(HDC dc, const RECT& client) override;

protected:
    Status Create(const BuildContext& context) override;

private:
    PageControl* pageControl_ = nullptr;
    int index_ = -1;
};

} // namespace gui
