// The main window's layout at zoom 1: each control's box, left, top, width
// and height within the client area (503 x 329 below the menu bar), and the
// top-left corner of each label sized to its text. TfrmMain::setZoom
// multiplies them.
#pragma once

#include <QRect>

namespace formlayout {

struct Box {
    int x, y, w, h;
    constexpr operator QRect() const { return {x, y, w, h}; }
};
constexpr Box image1Box{0, 0, 241, 249};
constexpr Box image2Box{52, 192, 33, 33};
constexpr Box image3Box{154, 192, 33, 33};
constexpr Box image8Box{100, 196, 41, 41};
constexpr Box panel1Box{40, 57, 163, 129};
constexpr Box button3Box{64, 232, 33, 25};
constexpr Box button4Box{144, 232, 33, 25};
constexpr Box button1Box{32, 272, 75, 25};
constexpr Box button2Box{136, 272, 75, 25};
constexpr Box button5Box{152, 8, 75, 25};
constexpr Box scrollBar29Box{352, 8, 137, 17};
constexpr Box scrollBar2Box{352, 32, 137, 17};
constexpr Box checkBox1Box{256, 64, 97, 17};
constexpr Box groupBox1Box{248, 88, 249, 217};
constexpr Box memo1Box{2, 15, 245, 200};
constexpr Box statusBar1Box{0, 310, 503, 19};
constexpr int label55X = 256, label55Y = 8;
constexpr int label57X = 304, label57Y = 8;
constexpr int label3X = 256, label3Y = 32;

} // namespace formlayout
