// Colours of the definition tables: a system colour (looked up each time it is drawn, so a change of
// the system's colours shows at once) or a fixed RGB value; and the blends the flat look mixes.
#pragma once

#include <windows.h>

namespace gui
{

struct Colour
{
    enum class Source : unsigned char
    {
        Default, // whatever the control draws by itself
        System,  // GetSysColor(value)
        Fixed,   // RGB in value
    };
    Source source = Source::Default;
    COLORREF value = 0;

    bool IsDefault() const { return source == Source::Default; }
    COLORREF Resolve() const { return source == Source::System ? GetSysColor(static_cast<int>(value)) : value; }
    bool operator==(const Colour& other) const { return source == other.source && value == other.value; }
};

constexpr Colour SystemColour(int index)
{
    return {Colour::Source::System, static_cast<COLORREF>(index)};
}
constexpr Colour FixedColour(BYTE r, BYTE g, BYTE b)
{
    return {Colour::Source::Fixed, RGB(r, g, b)};
}

inline constexpr Colour clDefault{};
inline constexpr Colour clBtnFace = SystemColour(COLOR_BTNFACE);
inline constexpr Colour clWindow = SystemColour(COLOR_WINDOW);
inline constexpr Colour clWindowText = SystemColour(COLOR_WINDOWTEXT);
inline constexpr Colour clNavy = FixedColour(0, 0, 128);

// `percentOfA` percent of a, the rest of b, per channel (truncated like MulDiv would not: plain
// integer arithmetic, so a test can compute the same value).
inline COLORREF Blend(COLORREF a, COLORREF b, int percentOfA)
{
    auto mix = [percentOfA](int x, int y) { return (x * percentOfA + y * (100 - percentOfA)) / 100; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

} // namespace gui
