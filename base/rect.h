#pragma once
// A rectangle by its top-left corner and its size, in pixels: a control on
// a form, a monitor in the saver window, where a picture lands. Where it is
// a part of a picture buffer it may reach past the buffer's edges (negative
// left or top included); only its part inside the buffer is drawn.

namespace base {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace base
