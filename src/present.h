// How each desktop shows the game's picture in full screen, scaled by the
// display system rather than by the frame: present_x11.cpp (XRender) and
// present_windows.cpp (GDI). full_screen.cpp decides what to show, and where.
#ifndef PRESENT_H
#define PRESENT_H

#include <allegro.h>

// A box of the game's picture, in game pixels.
struct Box {
    int x, y, w, h;
};

// Where the picture goes on the stage: its top-left corner, and the whole
// factor each game pixel is scaled by.
struct Placement {
    int x, y, scale;
};

// Cover the monitor the game is on with a black stage for the picture;
// false, with the window left as it was, if this desktop cannot.
bool open_stage();

// Give the 640x480 window back.
void close_stage();

// At exit: let go of the stage without asking the desktop for anything.
void drop_stage();

// The size of the stage now, in *w and *h; true when it changed or was
// uncovered since the last call, so that all of it must be drawn again.
bool poll_stage(int *w, int *h);

// Show these boxes of the picture at this placement; whole: the picture's
// place changed, so clear the stage to black first.
void show_boxes(BITMAP *picture, const Box *boxes, int count, const Placement &at, bool whole);

#endif
