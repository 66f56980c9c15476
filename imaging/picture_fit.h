#pragma once
// Where a picture of W x H pixels lands on the screen: a portrait picture is
// fitted to the screen width, a landscape or square one to the screen
// height, keeping its proportions, and centred. Parts that do not fit are
// cut off; the rest of the screen stays black.

#include <cstdint>

struct PictureRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// A picture without area (W or H below 1) gets an empty rectangle: nothing is drawn.
PictureRect FitPictureToScreen(std::int32_t pictureWidth, std::int32_t pictureHeight,
                               std::int32_t screenWidth, std::int32_t screenHeight);
