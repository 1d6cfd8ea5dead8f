// What the X11 presenter asks of the window manager for the game's window,
// one request a function, and what it does itself where no manager would:
// the window's size limits, its size at the desktop's scale, and full
// screen in and out.
#ifndef X_MANAGER_H
#define X_MANAGER_H

#include <X11/Xlib.h>

// Allegro's top-level window, the one a window manager handles, on the
// presenter's connection.
struct DesktopWindow {
    Display *dpy;
    Window id;
    Window root;
};

// Let the player make the window any size from the picture's up.
void allow_resizing(const DesktopWindow &w);

// The whole factor the desktop asks for (Xft.dpi / 96, halves up), lowered
// until a window of the picture at that factor fits the work area with its
// frame; never below 1.
int desktop_scale(const DesktopWindow &w);

// The window's inside at this size, its frame moved into the work area if
// it would reach out of it.
void resize_window(const DesktopWindow &w, int width, int height);

// The window over the whole screen, by the window manager where one does
// full screen, else by ourselves; where it was is kept for uncover_screen.
void cover_screen(const DesktopWindow &w, int screen_w, int screen_h);

// The screen has a new size while covered: where no manager covers it, the
// window takes that size itself.
void follow_screen_size(const DesktopWindow &w, int screen_w, int screen_h);

// The window back as it was before cover_screen, at its place and size.
void uncover_screen(const DesktopWindow &w);

#endif
