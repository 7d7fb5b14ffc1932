// The floor of the start-up and memory measurements: the main window's windows shown plainly, with
// what every start of the program pays for and nothing else. The same DLLs are imported (so the
// loader maps what it maps for the program), the help viewer is loaded as the program loads it, the
// manifest asks for comctl32 v6, and the application window, the main window and its 28 controls
// are created at the places, with the fonts, texts and colours of the layout. Left out is what the
// program adds on top: the flat look, the pictures (the envelope and the glyphs), the hints, the
// keyboard order and the popup menu. Built with the program's toolchain and flags.
//
// Built a second time with PLAIN_ENCODE_CLICK (plain_encode.exe), it is the floor of the encode
// click as well: its encode button reads the three fields and two boxes, calls the engine and
// writes the seven texts with one SetWindowText each, the script's seven lines joined, and nothing
// else (no hints, no look). The start-up probe stays without it, so it maps no engine.
#include "gui/HtmlHelp.h"
#include "gui/SafeLoad.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <iterator>

#ifdef PLAIN_ENCODE_CLICK
#include "encoder/Encoder.h"

#include <string>
#endif

namespace
{

// Entry points of the DLLs the program imports that the code below does not call: their addresses
// keep the imports in the exe, so the loader maps the same DLLs for the probe as for the program.
// scripts/measure prints both import lists side by side.
void* volatile KeptImports[] = {
    reinterpret_cast<void*>(&ShellExecuteA),
    reinterpret_cast<void*>(&CoInitialize),
    reinterpret_cast<void*>(&CoUninitialize),
    reinterpret_cast<void*>(&GdiAlphaBlend),
};

enum Font
{
    WindowFont,
    EditFont,
    EncodedFont,
};

enum Background
{
    Plain,
    WindowColour,
    Cream,
};

struct Row
{
    const char* className;
    DWORD style;
    int parent; // index of an earlier row; -1: the main window
    int left, top, width, height;
    const char* caption;
    Font font;
    Background background;
};

constexpr DWORD Edit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD Area = WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
constexpr DWORD Push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD Page = WS_CLIPCHILDREN;
constexpr DWORD Text = WS_VISIBLE | SS_LEFT;

// The children of the main window in the order the program builds them. The pages stand where the
// page control's display area is; the first one is shown.
// clang-format off
const Row Rows[] = {
    {"BUTTON", Push, -1, 520, 352, 89, 25, "&Beenden", WindowFont, Plain},
    {"BUTTON", WS_VISIBLE | BS_GROUPBOX, -1, 8, 112, 497, 265, " Ergebnisse ", WindowFont, Plain},
    {WC_TABCONTROLA, WS_VISIBLE | WS_TABSTOP | TCS_BUTTONS | TCS_FLATBUTTONS, 1, 8, 24, 481, 233, "", WindowFont, Plain},
    {"plain.Page", Page | WS_VISIBLE, 1, 12, 52, 473, 201, "", WindowFont, Plain},
    {"EDIT", Area, 3, 0, 0, 473, 129, "", EncodedFont, Cream},
    {"STATIC", Text, 3, 0, 136, 38, 13, "Klartext:", WindowFont, Plain},
    {"EDIT", Area, 3, 0, 152, 473, 49, "\r\n", WindowFont, WindowColour},
    {"plain.Page", Page, 1, 12, 52, 473, 201, "", WindowFont, Plain},
    {"EDIT", Area, 7, 0, 0, 473, 129, "", EncodedFont, Cream},
    {"STATIC", Text, 7, 0, 136, 38, 13, "Klartext:", WindowFont, Plain},
    {"EDIT", Area, 7, 0, 152, 473, 49, "\r\n", WindowFont, WindowColour},
    {"plain.Page", Page, 1, 12, 52, 473, 201, "", WindowFont, Plain},
    {"EDIT", Area | WS_VSCROLL, 11, 0, 0, 473, 129, "\r\n", EncodedFont, Cream},
    {"STATIC", Text, 11, 0, 136, 35, 13, "Klartext", WindowFont, Plain},
    {"EDIT", Area | WS_VSCROLL, 11, 0, 152, 473, 49, "\r\n", WindowFont, WindowColour},
    {"plain.Page", Page, 1, 12, 52, 473, 201, "", WindowFont, Plain},
    {"EDIT", Area, 15, 0, 0, 473, 201, "\r\n", EncodedFont, Cream},
    {"BUTTON", WS_VISIBLE | BS_GROUPBOX, -1, 8, 8, 497, 97, " eMail-Adresse ", WindowFont, Plain},
    {"STATIC", WS_VISIBLE, 17, 8, 20, 15, 10, "", WindowFont, Plain},
    {"EDIT", Edit, 17, 30, 17, 457, 17, "", EditFont, WindowColour},
    {"EDIT", Edit, 17, 65, 45, 423, 17, "", EditFont, WindowColour},
    {"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 17, 8, 47, 54, 14, "Betreff", WindowFont, Plain},
    {"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 17, 8, 71, 54, 14, "Name", WindowFont, Plain},
    {"EDIT", Edit, 17, 65, 69, 423, 17, "", EditFont, WindowColour},
    {"BUTTON", Push, -1, 520, 320, 89, 25, "&Info", WindowFont, Plain},
    {"BUTTON", Push, -1, 520, 16, 89, 25, "&Kodieren!", WindowFont, Plain},
    {"BUTTON", Push, -1, 520, 166, 89, 25, "K&opieren", WindowFont, Plain},
    {"BUTTON", Push, -1, 520, 288, 89, 25, "&Hilfe", WindowFont, Plain},
};
// clang-format on
const char* const Tabs[] = {"&Mailto:", "Nur &Unicode", "Kompletter mailto-&Link", "&JavaScript-Funktion"};

HBRUSH CreamBrush = nullptr;
HWND Windows[std::size(Rows)] = {};

#ifdef PLAIN_ENCODE_CLICK
// Rows of the controls the encode click reads and writes.
enum RowIndex
{
    MailtoRow = 4,
    MailtoPlainRow = 6,
    UnicodeRow = 8,
    UnicodePlainRow = 10,
    CompleteRow = 12,
    CompletePlainRow = 14,
    ScriptRow = 16,
    AddressRow = 19,
    SubjectRow = 20,
    SubjectBoxRow = 21,
    NameBoxRow = 22,
    NameRow = 23,
    EncodeRow = 25,
};

std::string FieldText(RowIndex row)
{
    std::string text(static_cast<size_t>(GetWindowTextLengthA(Windows[row])) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(Windows[row], &text[0], static_cast<int>(text.size()))));
    return text;
}

bool Ticked(RowIndex row)
{
    return SendMessageA(Windows[row], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void EncodeClick()
{
    tarnwerk::EncodeRequest request;
    request.Address = FieldText(AddressRow);
    request.SubjectEnabled = Ticked(SubjectBoxRow);
    request.Subject = FieldText(SubjectRow);
    request.NameEnabled = Ticked(NameBoxRow);
    request.Name = FieldText(NameRow);
    const tarnwerk::EncodeResult result = tarnwerk::Encode(request);
    if (result.Status != tarnwerk::EncodeStatus::Ok)
        return;
    if (request.SubjectEnabled && !result.SubjectEnabled)
        SendMessageA(Windows[SubjectBoxRow], BM_SETCHECK, BST_UNCHECKED, 0);
    if (request.NameEnabled && !result.NameEnabled)
        SendMessageA(Windows[NameBoxRow], BM_SETCHECK, BST_UNCHECKED, 0);
    SetWindowTextA(Windows[UnicodeRow], result.UnicodeText.c_str());
    SetWindowTextA(Windows[UnicodePlainRow], result.UnicodePlain.c_str());
    SetWindowTextA(Windows[MailtoRow], result.MailtoText.c_str());
    SetWindowTextA(Windows[MailtoPlainRow], result.MailtoPlain.c_str());
    SetWindowTextA(Windows[CompleteRow], result.LinkText.c_str());
    SetWindowTextA(Windows[CompletePlainRow], result.LinkPlain.c_str());
    std::string script;
    for (const std::string& line : result.JavaScriptLines)
        script += line + "\r\n";
    SetWindowTextA(Windows[ScriptRow], script.c_str());
}
#endif

// Group boxes and pages are no dialog: their children's colour messages go up to the main window.
LRESULT CALLBACK PassColours(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN)
        return SendMessageA(GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        const auto background =
            static_cast<Background>(GetWindowLongPtrA(reinterpret_cast<HWND>(lParam), GWLP_USERDATA));
        if (background == Cream)
        {
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 234));
            return reinterpret_cast<LRESULT>(CreamBrush);
        }
        if (background == WindowColour)
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        break;
    }
#ifdef PLAIN_ENCODE_CLICK
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == Windows[EncodeRow] && HIWORD(wParam) == BN_CLICKED)
        {
            EncodeClick();
            return 0;
        }
        break;
#endif
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HFONT MakeFont(const char* face, int weight, BYTE charset)
{
    LOGFONTA font{};
    font.lfHeight = -11;
    font.lfWeight = weight;
    font.lfCharSet = charset;
    lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectA(&font);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    // As the program: the search path first, then the help viewer before any window.
    gui::HardenDllSearch();
    gui::HtmlHelpUnits::Load();

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSA windowClass{};
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "plain.Application";
    RegisterClassA(&windowClass);
    windowClass.lpszClassName = "plain.Page";
    RegisterClassA(&windowClass);
    windowClass.lpfnWndProc = MainProc;
    windowClass.lpszClassName = "plain.Main";
    if (!RegisterClassA(&windowClass))
        return 1;

    // The hidden owner that carries the taskbar button, as the program's application window.
    HWND application = CreateWindowExA(0, "plain.Application", "Plain controls", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                       GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                       nullptr, nullptr, instance, nullptr);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
    RECT frame = {0, 0, 617, 386};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    HWND main = CreateWindowExA(exStyle, "plain.Main", "Plain controls", style, 247, 240, frame.right - frame.left,
                                frame.bottom - frame.top, application, nullptr, instance, nullptr);
    if (!main)
        return 1;

    const HFONT fonts[] = {MakeFont("MS Sans Serif", FW_NORMAL, DEFAULT_CHARSET),
                           MakeFont("MS Sans Serif", FW_BOLD, DEFAULT_CHARSET),
                           MakeFont("Courier New", FW_NORMAL, ANSI_CHARSET)};
    CreamBrush = CreateSolidBrush(RGB(255, 255, 234));
    SendMessageA(main, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[WindowFont]), FALSE);

    for (size_t i = 0; i < std::size(Rows); ++i)
    {
        const Row& row = Rows[i];
        HWND parent = row.parent < 0 ? main : Windows[row.parent];
        Windows[i] = CreateWindowExA(0, row.className, row.caption, row.style | WS_CHILD | WS_CLIPSIBLINGS, row.left,
                                     row.top, row.width, row.height, parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), instance, nullptr);
        if (!Windows[i])
            return 1;
        SetWindowLongPtrA(Windows[i], GWLP_USERDATA, row.background);
        SendMessageA(Windows[i], WM_SETFONT, reinterpret_cast<WPARAM>(fonts[row.font]), FALSE);
        if (lstrcmpA(row.className, WC_TABCONTROLA) == 0)
        {
            for (int tab = 0; tab < static_cast<int>(std::size(Tabs)); ++tab)
            {
                TCITEMA item{};
                item.mask = TCIF_TEXT;
                item.pszText = const_cast<char*>(Tabs[tab]);
                SendMessageA(Windows[i], TCM_INSERTITEMA, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
            }
        }
        const bool container = lstrcmpA(row.className, "plain.Page") == 0 ||
                               (lstrcmpA(row.className, "BUTTON") == 0 && (row.style & BS_TYPEMASK) == BS_GROUPBOX);
        if (container)
            SetWindowSubclass(Windows[i], PassColours, 1, 0);
    }

    ShowWindow(main, show);
    SetForegroundWindow(main);
    ShowWindow(application, SW_SHOWNOACTIVATE);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
    {
        if (IsDialogMessageA(main, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    gui::HtmlHelpUnits::Release();
    return static_cast<int>(message.wParam);
}
