// The main window: TForm1, its components and its handlers.
#pragma once

#include "gui/Application.h"
#include "gui/CheckBox.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/GlyphButton.h"
#include "gui/GroupBox.h"
#include "gui/HtmlHelp.h"
#include "gui/Label.h"
#include "gui/PageControl.h"
#include "gui/Picture.h"
#include "gui/PopupMenu.h"
#include "gui/PushButton.h"
#include "gui/TextArea.h"
#include "gui/XPMenu.h"

#include <memory>

#ifndef TARNWERK_INTERFACE_LANGUAGE
#define TARNWERK_INTERFACE_LANGUAGE "de"
#endif

// The interface language, fixed when the program is built: "en" sets the English captions.
inline constexpr const char InterfaceLanguage[] = TARNWERK_INTERFACE_LANGUAGE;

class TForm1 : public gui::Form
{
public:
    // Made by gui::MakeForm<TForm1>(), which runs FormDestroy while every component still exists.
    TForm1();

    // The sample address of the popup menu (its item's caption is "&" and this address).
    static constexpr const char* SampleAddress = "kontakt@example.com";

    gui::PushButton ButtonEnd;
    gui::GroupBox GroupBoxResult;
    gui::GroupBox GroupBoxMail;
    gui::EditField EditMailInput;
    gui::PushButton ButtonInfo;
    gui::Picture Image1;
    gui::PageControl PageControl1;
    gui::TabSheet TabSheet1;
    gui::TextArea MemoMailOutput;
    gui::TabSheet TabSheet2;
    gui::TextArea MemoComplete;
    gui::TabSheet TabSheet3;
    gui::TextArea MemoJavascript;
    gui::TabSheet TabSheet4;
    gui::TextArea MemoUnicode;
    gui::GlyphButton BitBtnEncode;
    gui::TXPMenu XPMenu1;
    gui::GlyphButton BitBtnCopy;
    gui::PopupMenu PopupMenu1;
    gui::MenuItem SampleAddressItem;
    gui::TextArea MemoMailOutputKlartext;
    gui::TextArea MemoUnicodeKlartext;
    gui::TextArea MemoCompleteKlartext;
    gui::Label Label1;
    gui::Label Label2;
    gui::GlyphButton BitBtnHelp;
    gui::EditField EditSubject;
    gui::CheckBox checksubject;
    gui::Label LabelCleartext;
    gui::CheckBox checkname;
    gui::EditField EditName;

    void ButtonEndClick(gui::Component& Sender);
    void BitBtnEncodeClick(gui::Component& Sender);
    void ButtonInfoClick(gui::Component& Sender);
    void BitBtnCopyClick(gui::Component& Sender);
    void SampleAddressItemClick(gui::Component& Sender);
    void BitBtnHelpClick(gui::Component& Sender);
    void FormDestroy(gui::Component& Sender);
    void FormCreate(gui::Component& Sender);
};

// The one main window.
extern TForm1* Form1;
// The help handler while the main window exists: made in FormCreate, freed in FormDestroy.
extern std::unique_ptr<gui::THookHelpSystem> HelpSystemHook;
