// The about box: product name and version, the freeware notice and copyright line, where to send
// error reports, the association the maker belongs to with its logo, and two link labels that open
// their web addresses through the shell. A fresh box is made for every press of the main window's
// Info button (TFormAboutBox::Execute) and freed when it closes.
#pragma once

#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/Picture.h"
#include "gui/PushButton.h"
#include "gui/XPMenu.h"

#include <windows.h>

class TFormAboutBox : public gui::Form
{
public:
    // Made by gui::MakeForm<TFormAboutBox>(), as Execute does.
    TFormAboutBox();

    // Creates a box for `owner`, the form whose handler asks for it, places it over `owner` where
    // that window is now, shows it modally and frees it again, also when an error passes.
    static void Execute(gui::Form& owner);

    // The components in the order of the definition, which is also the order they are built in.
    gui::Label Label1;
    gui::Label Label2;
    gui::Label Label3;
    gui::Label Label4;
    gui::Label Label5;
    gui::Picture Image1;
    gui::Label Label6;
    gui::Label urllabel;
    gui::Picture Image2;
    gui::Label urllabel2;
    gui::PushButton Button1;
    gui::TXPMenu XPMenu1;

    void Button1Click(gui::Component& Sender);
    void urllabelClick(gui::Component& Sender);
    void urllabel2Click(gui::Component& Sender);
};

// The upper left corner of a window of `boxSize` (frame included) centred over the window whose
// outer rectangle is `main`: each half of the size difference truncated, a negative coordinate 0.
POINT CentredOver(const RECT& main, SIZE boxSize);
