// How each desktop shows the game's picture bigger than its own 640x480,
// scaled by the display system rather than by the frame, on a stage: the
// whole monitor in full screen, or a window larger than the picture.
// present_x11.cpp (XRender) and present_windows.cpp (GDI) fill it in;
// full_screen.cpp decides what to show, and where.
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

// Once the game's window is up, before the first frame: let the player
// resize it, and give it the size the desktop's scale asks for.
void fit_window();

// The size of the window's inside now, which is the stage's while one is
// up, in *w and *h; true when it changed or was uncovered since the last
// call, so that all of the stage must be drawn again.
bool poll_window(int *w, int *h);

// Put up a black stage for the picture: over the whole monitor the game is
// on (full_screen), or over the window as it is. false, with the window
// left as it was, if this desktop cannot.
bool open_stage(bool full_screen);

// Take the stage down; from full screen, give the window back as it was.
void close_stage();

// At exit: let go of the stage, and of all the presenter holds, without
// asking the desktop for anything.
void drop_stage();

// Show these boxes of the picture at this placement; whole: what the stage
// shows can no longer be trusted (the picture moved, the stage was uncovered
// or a frame failed to reach it), so clear it to black first.
void show_boxes(BITMAP *picture, const Box *boxes, int count, const Placement &at, bool whole);

#endif
