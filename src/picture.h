// The picture the desktop layer shows: 640x480 game pixels of one byte
// each, every byte an index into a palette of 256 colours. The window, full
// screen and each desktop's presenter take its size from here.
#ifndef PICTURE_H
#define PICTURE_H

constexpr int picture_w = 640;
constexpr int picture_h = 480;
constexpr int picture_depth = 8;
constexpr int palette_size = 256;

#endif
