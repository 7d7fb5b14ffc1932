// GIF support: the first frame of a GIF decoded into 32-bit pixels.
#include "gui/Application.h"
#include "gui/Gif.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace
{

class GifTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gui::App().Initialize(); }
};

TEST_F(GifTest, EnvelopeIsTwoOpaqueColours)
{
    const gui::Pixels envelope = gui::LoadGifResource(IDR_ENVELOPE_GIF);
    ASSERT_EQ(envelope.width, 15);
    ASSERT_EQ(envelope.height, 10);
    EXPECT_FALSE(envelope.hasTransparency);
    std::set<std::uint32_t> colours(envelope.bgra.begin(), envelope.bgra.end());
    EXPECT_EQ(colours, (std::set<std::uint32_t>{0xFF000000u, 0xFFFFFFCCu})) << "black outline and cream fill";
    EXPECT_EQ(envelope.bgra[0], 0xFF000000u) << "the outline";
    EXPECT_EQ(envelope.bgra[5 * 15 + 1], 0xFFFFFFCCu) << "inside, left of the V";
}

TEST_F(GifTest, LogoHasTransparentPixels)
{
    const gui::Pixels logo = gui::LoadGifResource(IDR_LOGO_GIF);
    EXPECT_EQ(logo.width, 119);
    EXPECT_EQ(logo.height, 68);
    EXPECT_TRUE(logo.hasTransparency);
}

TEST_F(GifTest, DataThatIsNoImageIsAnError)
{
    const char garbage[] = "GIF89a but nothing more";
    EXPECT_THROW(gui::DecodeGif(garbage, sizeof garbage), std::runtime_error);
    EXPECT_THROW(gui::LoadGifResource(9999), std::runtime_error);
}

} // namespace
