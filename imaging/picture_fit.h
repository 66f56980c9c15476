#pragma once
// Where a picture of W x H pixels lands on the screen: a portrait picture is
// fitted to the screen width, a landscape or square one to the screen
// height, keeping its proportions, and centred. Parts that do not fit are
// cut off; the rest of the screen stays black.

#include "base/rect.h"

#include <cstdint>

// A picture without area (W or H below 1) gets an empty rectangle: nothing is drawn.
base::Rect FitPictureToScreen(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t screenWidth,
                              std::int32_t screenHeight);
