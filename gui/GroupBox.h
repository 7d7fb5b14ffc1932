// A group box: a container window (parent of its controls, which the dialog keyboard walks into)
// with a frame and its caption at the left of the top line. It takes no focus itself.
#pragma once

#include "gui/Component.h"

namespace gui
{

class GroupBox : public Control
{
public:
    Kind GetKind() const override { return Kind::GroupBox; }
    Status SetCaption(const std::string& caption) override;
    void PaintContent(HDC dc, const RECT& client) override;

protected:
    Status Create(const BuildContext& context) override;
};

} // namespace gui
