// Fonts of the definition tables and the form's cache of the fonts it created.
#pragma once

#include "gui/Colour.h"
#include "gui/Win32.h"

#include <map>
#include <string>
#include <tuple>

namespace gui
{

struct FontSpec
{
    const char* face = "MS Sans Serif";
    int height = 11; // character height in pixels at 96 dots per inch (a negative lfHeight)
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    BYTE charset = DEFAULT_CHARSET;
    Colour colour = clWindowText;
};

// The line height of a font as the layout measures it (the height of "0"); 0 when it cannot be
// measured.
int TextHeight(HFONT font);

// One form's fonts: each face/height/style created once and kept until the form is gone.
class FontCache
{
public:
    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // `spec` with `pixelHeight` in place of its height (the height already scaled to the screen);
    // null when Windows cannot make it.
    HFONT Get(const FontSpec& spec, int pixelHeight);

private:
    std::map<std::tuple<std::string, int, int, bool, bool, BYTE>, Font> fonts_;
};

} // namespace gui
