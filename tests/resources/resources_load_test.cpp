// The resources as the program sees them: loaded through Windows from this executable, which links
// the same resource object as tarnwerk.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Pictures.h"
#include "resource.h"

namespace
{

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

using tarnwerk::test::PictureData;
using tarnwerk::test::ReadPicture;

// A COLORREF keeps red in its lowest byte, so a mismatch printed as a plain number would read
// backwards: RGB(0x3E, 0x54, 0x78) is 0x0078543E, but comes out here as "#3E5478".
std::string Hex(COLORREF c)
{
    char text[16];
    wsprintfA(text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Each glyph is checked twice: through LoadImage for the stored size and depth, and through
// ReadPicture for the pixels.
TEST(Resources, GlyphsLoadWithTheirSizeDepthAndTransparentColour)
{
    struct Row
    {
        int id;
        const char* name;
        int width, height, bitsPerPixel;
        COLORREF bottomLeft; // the button takes this pixel's colour as transparent
    };
    const Row rows[] = {
        {IDB_ENCODE, "encode", 14, 15, 8, RGB(0xC0, 0xC0, 0xC0)},
        {IDB_COPY, "copy", 16, 16, 32, RGB(0xFF, 0x00, 0xFF)},
        {IDB_HELP, "help", 19, 20, 24, RGB(0xC0, 0xC0, 0xC0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto bitmap = static_cast<HBITMAP>(
            LoadImageA(Instance(), MAKEINTRESOURCEA(row.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(bitmap, nullptr) << "LoadImage failed, error " << GetLastError();
        DIBSECTION dib{};
        // GetObject fills a whole DIBSECTION only for a DIB section. LR_CREATEDIBSECTION above
        // provides one and keeps the resource's own depth instead of converting it to the
        // screen's.
        ASSERT_EQ(GetObjectA(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
        EXPECT_EQ(dib.dsBm.bmWidth, row.width);
        EXPECT_EQ(dib.dsBm.bmHeight, row.height);
        EXPECT_EQ(dib.dsBm.bmBitsPixel, row.bitsPerPixel);
        DeleteObject(bitmap);
        const PictureData glyph = ReadPicture(row.id);
        // Must stop the test here on a mismatch, because the pixel reads below take their
        // coordinates from the expected size.
        ASSERT_EQ(glyph.width * glyph.height, row.width * row.height) << "the glyph does not read back";
        EXPECT_EQ(Hex(glyph.Colour(0, row.height - 1)), Hex(row.bottomLeft));
        // The transparent colour frames the picture but is not all of it.
        int other = 0;
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x)
                other += glyph.Colour(x, y) != row.bottomLeft;
        // The division rounds down: for the 14 x 15 glyph 210 / 4 gives 52, so at least 53 pixels
        // must differ from the transparent colour.
        EXPECT_GT(other, row.width * row.height / 4);
    }
}

TEST(Resources, IconIs32x32AndFullyOpaque)
{
    auto icon = static_cast<HICON>(LoadImageA(Instance(), MAKEINTRESOURCEA(IDI_TARNWERK), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr) << "LoadImage failed, error " << GetLastError();
    ICONINFO info{};
    // GetIconInfo hands over copies of the colour and mask bitmaps, which the test has to delete
    // itself, apart from destroying the icon.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    // A black-and-white icon has no colour bitmap; its hbmColor would be null.
    ASSERT_NE(info.hbmColor, nullptr);
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);

    // Drawn over black and over white, an opaque icon gives the same pixels, with the slate-blue
    // ground in the corners.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    std::vector<COLORREF> drawn[2];
    const COLORREF backgrounds[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
    for (int i = 0; i < 2; ++i)
    {
        BITMAPINFO bi{};
        // The negative height makes the rows run from top to bottom. Fields not listed are zero,
        // as BI_RGB allows for the image size.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB};
        void* bits = nullptr;
        HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The earlier bitmap is kept so it can be selected again before the target is deleted; a
        // bitmap cannot be deleted properly while a DC still has it selected.
        HGDIOBJ old = SelectObject(dc, target);
        HBRUSH brush = CreateSolidBrush(backgrounds[i]);
        RECT all{0, 0, 32, 32};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                drawn[i].push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteObject(target);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // A pixel that is even partly transparent would mix in its background and differ between the
    // two drawings. Pixels were stored row by row, so index 70 is reported as 6,2. ASSERT ends the
    // test at the first difference instead of reporting up to 1024.
    for (size_t p = 0; p < drawn[0].size(); ++p)
        ASSERT_EQ(Hex(drawn[0][p]), Hex(drawn[1][p])) << "pixel " << p % 32 << "," << p / 32;
    EXPECT_EQ(Hex(drawn[0][0]), "#3E5478");
    EXPECT_EQ(Hex(drawn[0][32 * 32 - 1]), "#3E5478");
    std::set<COLORREF> shades(drawn[0].begin(), drawn[0].end());
    EXPECT_TRUE(shades.count(RGB(0x94, 0xAE, 0xD4))) << "no pixel in the full ink colour #94AED4";
    // Two flat colours alone would give two shades; the further ones come from blending along the
    // edges.
    EXPECT_GT(shades.size(), 5u) << "the at sign's edges are not smoothed";

    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

// Unlike Hex, this takes a number already in the order alpha, red, green, blue, so opaque cream
// prints as FFFFFFCC and the alpha shows in a failure.
std::string Argb(uint32_t v)
{
    char text[16];
    wsprintfA(text, "%08X", v);
    return text;
}

TEST(Pictures, AboutBoxPicturesStoredAsInterlacedGif89aWithSixteenColourTable)
{
    struct Row
    {
        int id;
        const char* name;
        int width, height;
    };
    for (const Row& row : {Row{IDR_ENVELOPE_GIF, "envelope", 15, 10}, Row{IDR_LOGO_GIF, "logo", 119, 68}})
    {
        SCOPED_TRACE(row.name);
        const std::string gif = tarnwerk::test::ResourceBytes(row.id, RT_GIF_NAME);
        // 13 bytes are the signature and the screen descriptor, 48 are 16 colours of three bytes
        // each. The check also keeps the fixed offsets read below inside the data.
        ASSERT_GT(gif.size(), 13u + 48u) << "resource missing or cut short";
        EXPECT_EQ(gif.substr(0, 6), "GIF89a");
        const auto* b = reinterpret_cast<const unsigned char*>(gif.data());
        // GIF stores sizes with the low byte first, and the shift binds tighter than the OR: a
        // width of 119 is the bytes 0x77, 0x00.
        EXPECT_EQ(b[6] | b[7] << 8, row.width);
        EXPECT_EQ(b[8] | b[9] << 8, row.height);
        // Bit 0x80 says that a global colour table follows, and the low three bits n give its
        // length as 2^(n+1), so 3 means 16 entries. The mask leaves out the colour resolution and
        // sort bits.
        EXPECT_EQ(b[10] & 0x87, 0x83) << "global table of 16 entries expected";
        const PictureData picture = ReadPicture(row.id);
        EXPECT_EQ(picture.width, row.width);
        EXPECT_EQ(picture.height, row.height);
        EXPECT_EQ(picture.argb.size(), static_cast<size_t>(row.width * row.height)) << "decoding failed";
    }
}

TEST(Pictures, MainWindowEnvelopeIsABitmapWithTheGifsColourTable)
{
    // Loaded by LoadImage at start, without a decoder.
    auto bitmap = static_cast<HBITMAP>(
        LoadImageA(Instance(), MAKEINTRESOURCEA(IDB_ENVELOPE), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << "LoadImage failed, error " << GetLastError();
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
    // The structure holds a copy of the header values, so the bitmap can go before they are
    // checked; only its pointer to the pixels is no longer valid.
    DeleteObject(bitmap);
    EXPECT_EQ(dib.dsBm.bmWidth, 15);
    EXPECT_EQ(dib.dsBm.bmHeight, 10);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 4);
    EXPECT_EQ(dib.dsBmih.biClrUsed, 16u);
    // Windows looks resources up by type and id together, so one number could name both a bitmap
    // and a GIF without any error at build or load time.
    EXPECT_EQ(FindResourceA(Instance(), MAKEINTRESOURCEA(IDB_ENVELOPE), RT_GIF_NAME), nullptr)
        << "the bitmap's id also names a GIF";
}

TEST(Pictures, EnvelopesOfBothWindowsAreTheSameOpaqueBlackAndCreamPicture)
{
    // Read once as the reference for both passes. The pass over the bitmap is the one that
    // compares two separate resources; in the other the GIF meets a second reading of itself.
    const PictureData gif = ReadPicture(IDR_ENVELOPE_GIF);
    const uint32_t black = 0xFF000000, cream = 0xFFFFFFCC;
    for (const int id : {IDB_ENVELOPE, IDR_ENVELOPE_GIF})
    {
        SCOPED_TRACE(id == IDB_ENVELOPE ? "main window's bitmap" : "about box's GIF");
        const PictureData envelope = ReadPicture(id);
        ASSERT_EQ(envelope.width, 15);
        ASSERT_EQ(envelope.height, 10);
        std::set<uint32_t> colours(envelope.argb.begin(), envelope.argb.end());
        // Both values carry full alpha, so equality of the sets also proves opacity: a transparent
        // or off-shade pixel would add a third member.
        EXPECT_EQ(colours, (std::set<uint32_t>{black, cream}));
        // Outline all round; the flap is symmetric and meets in the middle column.
        for (int x = 0; x < 15; ++x)
        {
            EXPECT_EQ(Argb(envelope.At(x, 0)), Argb(black)) << "top, x " << x;
            EXPECT_EQ(Argb(envelope.At(x, 9)), Argb(black)) << "bottom, x " << x;
        }
        for (int y = 0; y < 10; ++y)
        {
            EXPECT_EQ(Argb(envelope.At(0, y)), Argb(black)) << "left, y " << y;
            EXPECT_EQ(Argb(envelope.At(14, y)), Argb(black)) << "right, y " << y;
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(envelope.At(x, y), envelope.At(14 - x, y)) << x << "," << y;
        }
        EXPECT_EQ(Argb(envelope.At(1, 8)), Argb(cream));
        EXPECT_EQ(Argb(envelope.At(7, 2)), Argb(cream)) << "the flap's inside is cream";
        EXPECT_EQ(Argb(envelope.At(7, 5)), Argb(black)) << "the tip of the flap";
        // Stored twice, drawn once: the two must not drift apart.
        ASSERT_EQ(gif.argb.size(), envelope.argb.size());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 15; ++x)
                EXPECT_EQ(Argb(envelope.At(x, y)), Argb(gif.At(x, y))) << "pixel " << x << "," << y;
    }
}

TEST(Pictures, LogoIsTransparentWhereWhiteAndUsesTheSixteenWindowsColours)
{
    const PictureData logo = ReadPicture(IDR_LOGO_GIF);
    ASSERT_EQ(logo.argb.size(), 119u * 68u);
    // White is left out on purpose, which leaves 15 entries: a white pixel passes only if it is
    // transparent. The values carry no alpha, so it is masked off before the lookup.
    const std::set<uint32_t> windows16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                          0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xFF0000,
                                          0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
    size_t transparent = 0;
    for (uint32_t p : logo.argb)
    {
        if ((p >> 24) == 0)
        {
            ++transparent;
            continue;
        }
        // GIF knows no partial transparency, so an alpha that is not 0 has to be 0xFF.
        ASSERT_EQ(p >> 24, 0xFFu) << Argb(p);
        EXPECT_TRUE(windows16.count(p & 0xFFFFFF)) << "not a standard colour (or opaque white): " << Argb(p);
    }
    EXPECT_TRUE(logo.Transparent(0, 0)) << "the background is transparent";
    // Of 8092 pixels more than 2697 and fewer than 7282 must be transparent, which catches both a
    // lost transparent colour and a nearly empty picture.
    EXPECT_GT(transparent, logo.argb.size() / 3);
    EXPECT_LT(transparent, logo.argb.size() * 9 / 10);
}

std::string VersionString(const std::vector<char>& block, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    // The block is named by language and code page in hexadecimal: 0407 is German (Germany) and
    // 04E4 is 1252, the same pair the test below finds under Translation.
    std::string path = std::string("\\StringFileInfo\\040704E4\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "<missing>";
    // The value points into the block, so it is copied and not freed. strnlen drops the terminator
    // that the length may count, without reading past the length.
    return std::string(value, strnlen(value, length));
}

TEST(Resources, VersionBlockIsGermanWithTheProgramsVersions)
{
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
    // The pointers that VerQueryValue returns below lead into this buffer, so it has to outlive
    // them and keep its size.
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));

    struct Row
    {
        const char* name;
        const char* value;
    };
    for (const Row& row :
         {Row{"FileVersion", "1.0.2.6"}, Row{"ProductVersion", "1.0c"}, Row{"FileDescription", "Tarnwerk"},
          Row{"InternalName", "Tarnwerk"}, Row{"ProductName", "Tarnwerk"}, Row{"OriginalFilename", "tarnwerk.exe"}})
        EXPECT_EQ(VersionString(block, row.name), row.value) << row.name;
    // Only the presence of these two strings is checked, so their wording can change without
    // touching the test.
    EXPECT_NE(VersionString(block, "CompanyName"), "<missing>");
    EXPECT_NE(VersionString(block, "LegalCopyright"), "<missing>");

    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page; a second translation would make
    // it eight.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0407);
    EXPECT_EQ(translation[1], 1252);

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020006u);
}

TEST(Resources, ManifestAsksForCommonControls6AndSystemDpiAwareness)
{
    // Type 24 is RT_MANIFEST, and id 1 is the one Windows uses for the manifest of an executable.
    HRSRC found = FindResourceA(Instance(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(found, nullptr);
    // The resource bytes have no terminator of their own, so the string is built with the explicit
    // size.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(Instance(), found))),
                         SizeofResource(Instance(), found));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // Windows reads the manifest at process start: these show that it took effect.
    EXPECT_TRUE(IsProcessDPIAware());
    // The side-by-side Common Controls 6 (DllGetVersion of Wine's copy still reports 5).
    HMODULE comctl = LoadLibraryA("comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    char file[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(comctl, file, MAX_PATH), 0u);
    std::string lower(file);
    for (char& ch : lower)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    // The folder name goes on with the rest of the version, so this fixes only the major number 6.
    // Without the manifest's dependency the plain name would load the copy from the system folder,
    // whose path lacks this part.
    EXPECT_NE(lower.find("common-controls_6595b64144ccf1df_6."), std::string::npos) << file;
}

} // namespace
