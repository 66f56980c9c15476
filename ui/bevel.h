#pragma once
// A lowered bevel: a frame of one line whose top and left edges are in the
// shadow colour and whose bottom and right edges are in the highlight
// colour, painted by the form beneath its controls.

#include "ui/win_control.h"

namespace ui {

class Bevel : public GraphicControl {
public:
    void Paint(HDC dc, int dpi) const override;
};

}  // namespace ui
