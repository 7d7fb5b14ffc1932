// The picture: an image of the program's resources, drawn opaque or with its transparent pixels
// showing the parent's colour. It takes the size of its image. A bitmap resource is loaded as it
// is stored (LoadImage, no decoder); any other is a GIF image, decoded when the picture is built.
#pragma once

#include "gui/Component.h"

namespace gui
{

class Picture : public Control
{
public:
    Kind GetKind() const override { return Kind::Picture; }
    void PaintContent(HDC dc, const RECT& client) override;

protected:
    Status Create(const BuildContext& context) override;

private:
    Status LoadBitmapResource(const BuildContext& context);
    Status LoadGif(const BuildContext& context);

    Bitmap section_;
    int width_ = 0;
    int height_ = 0;
    bool blended_ = false; // premultiplied 32-bit pixels drawn with their alpha
};

} // namespace gui
