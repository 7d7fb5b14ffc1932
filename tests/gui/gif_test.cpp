// GIF support: the first frame of a GIF decoded into 32-bit pixels, exactly as the tests' own
// reader sees the same resource, and an error for data that is no image.
#include "gui/Application.h"
#include "gui/Gif.h"

#include "Pictures.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

using namespace tarnwerk::test;

namespace
{

class GifTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gui::App().Initialize().Ok()); }
};

TEST_F(GifTest, AboutBoxPicturesDecodeToTheirPixels)
{
    struct Case
    {
        int resource;
        const char* name;
        int width, height;
        bool transparent; // from the pictures' description: only the logo has a transparent colour
    } cases[] = {{IDR_ENVELOPE_GIF, "envelope", 15, 10, false}, {IDR_LOGO_GIF, "logo", 119, 68, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gui::Pixels decoded;
        const gui::Status status = gui::LoadGifResource(c.resource, decoded);
        ASSERT_TRUE(status.Ok()) << status.Message();
        const PictureData expected = ReadPicture(c.resource);
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        ASSERT_EQ(expected.argb.size(), decoded.bgra.size());
        EXPECT_EQ(decoded.hasTransparency, c.transparent);
        int mismatches = 0;
        for (size_t i = 0; i < decoded.bgra.size(); ++i)
            if (decoded.bgra[i] != expected.argb[i] && mismatches++ < 3)
                ADD_FAILURE() << "pixel " << i % c.width << "," << i / c.width << ": expected 0x" << std::hex
                              << expected.argb[i] << ", decoded 0x" << decoded.bgra[i];
        EXPECT_EQ(mismatches, 0);
    }
}

// Fixed colours from the envelope's description, so the decoder is held to more than agreeing
// with the tests' own reader.
TEST_F(GifTest, EnvelopeIsTwoOpaqueColours)
{
    gui::Pixels envelope;
    const gui::Status status = gui::LoadGifResource(IDR_ENVELOPE_GIF, envelope);
    ASSERT_TRUE(status.Ok()) << status.Message();
    ASSERT_EQ(envelope.width, 15);
    ASSERT_EQ(envelope.height, 10);
    std::set<std::uint32_t> colours(envelope.bgra.begin(), envelope.bgra.end());
    EXPECT_EQ(colours, (std::set<std::uint32_t>{0xFF000000u, 0xFFFFFFCCu})) << "black outline and cream fill";
    EXPECT_EQ(envelope.bgra[0], 0xFF000000u) << "the outline";
    EXPECT_EQ(envelope.bgra[5 * 15 + 1], 0xFFFFFFCCu) << "inside, left of the V";
}

TEST_F(GifTest, DataThatIsNoImageIsAnErrorAndLeavesThePixelsAlone)
{
    const char garbage[] = "GIF89a but nothing more";
    gui::Pixels pixels;
    pixels.width = 7;
    const gui::Status notAnImage = gui::DecodeGif(garbage, sizeof garbage, pixels);
    EXPECT_FALSE(notAnImage.Ok());
    EXPECT_NE(notAnImage.Message().find("failed (0x"), std::string::npos) << notAnImage.Message();
    const gui::Status missing = gui::LoadGifResource(9999, pixels);
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Message().rfind("FindResource(9999, GIF) failed (error ", 0), 0u) << missing.Message();
    EXPECT_EQ(pixels.width, 7);
    EXPECT_TRUE(pixels.bgra.empty());
}

} // namespace
