// Resource identifiers shared by the resource script and the program's code.
#pragma once

// clang-format off
#define IDI_TARNWERK 1          // application icon (taskbar button)

#define IDB_ENCODE 101          // glyph of BitBtnEncode, 14 x 15, 8 bpp
#define IDB_COPY 102            // glyph of BitBtnCopy, 16 x 16, 32 bpp without alpha
#define IDB_HELP 103            // glyph of BitBtnHelp, 19 x 20, 24 bpp
#define IDB_ENVELOPE 104        // envelope of the main window, 15 x 10, 4 bpp, the GIF's colour table

#define IDR_ENVELOPE_GIF 201    // envelope, 15 x 10 GIF (about box)
#define IDR_LOGO_GIF 202        // association logo, 119 x 68 GIF, index 15 transparent (about box)

#define RT_GIF_NAME "GIF"       // resource type under which the GIF pictures are stored
// clang-format on
