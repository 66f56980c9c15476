/*
 * Fills four strips along the inner edges of the scaled bounds with brushes that belong to Windows
 * and so are not deleted.
 */
#include "ui/bevel.h"

#include "ui/dpi.h"

#include <algorithm>

namespace ui {

void Bevel::Paint(HDC dc, int dpi) const
{
    RECT rect = ScaleRect(bounds_.left, bounds_.top, bounds_.width, bounds_.height, dpi);
    // Never less than one pixel, even where the division gives 0.
    int line = std::max(1, dpi / base::designDpi);
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH highlight = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    RECT top{rect.left, rect.top, rect.right, rect.top + line};
    RECT left{rect.left, rect.top, rect.left + line, rect.bottom};
    RECT bottom{rect.left, rect.bottom - line, rect.right, rect.bottom};
    RECT right{rect.right - line, rect.top, rect.right, rect.bottom};
    // Highlight comes last and takes both shared corners.
    FillRect(dc, &top, shadow);
    FillRect(dc, &left, shadow);
    FillRect(dc, &bottom, highlight);
    FillRect(dc, &right, highlight);
}

}  // namespace ui
