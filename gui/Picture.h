// The picture: a GIF image of the program's resources in a 32-bit DIB section, drawn opaque or
// with its transparent pixels showing the parent's colour. It takes the size of its image.
#pragma once

#include "gui/Component.h"

namespace gui
{

class Picture : public Control
{
public:
    Kind GetKind() const override { return Kind::Picture; }
    int ImageWidth() const { return width_; }
    int ImageHeight() const { return height_; }
    void PaintContent(HDC dc, const RECT& client) override;

protected:
    void Create(const BuildContext& context) override;

private:
    Bitmap section_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace gui
