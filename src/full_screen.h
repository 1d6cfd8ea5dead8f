// The picture bigger than 640x480 on the desktop: in full screen, switched
// with F11 or Alt+Enter, and in a window the player or the desktop made
// bigger. While a stage is up the game draws its 640x480 picture into a
// memory bitmap, and only what changed in it goes to the screen, scaled by
// a whole factor; a window of the picture's own size is drawn on straight.
// desktop.cpp calls these at the frame's edges; the platform's own
// presenter (present.h) puts the picture on the screen.
#ifndef FULL_SCREEN_H
#define FULL_SCREEN_H

// Every press and release of key code that Allegro's keyboard callback
// hears, auto-repeat too (keys.cpp passes each on): counts F11 and
// Alt+Enter.
void note_full_screen_key(int code, bool pressed);

// Ask for one switch, as a press of F11 does.
void request_full_screen_switch();

// At the start of a frame, before anything is drawn: on the first, fit the
// window to the desktop; then switch as many times as the player pressed
// the keys since the last frame, and follow the window's new size.
void switch_full_screen_on_request();

// At the end of a frame: show on the stage, if one is up, what the frame
// changed.
void present_full_screen();

// Before allegro_exit: give the library back its own screen bitmap.
void leave_full_screen_for_exit();

// True while the game is in full screen.
bool in_full_screen();

#endif
