// What the game needs from the operating system beyond Allegro: one small
// file per platform (platform_unix.cpp, platform_windows.cpp,
// platform_web.cpp) fills it in.
#ifndef PLATFORM_H
#define PLATFORM_H

// Before allegro_init: note how the process was started.
void platform_before_init();

// Right after allegro_init: take back from the library what it does wrong on
// this platform.
void platform_after_init();

// At the start of each frame: let the frame see every key event that has
// already arrived, not only those the library has taken in by itself. On
// the desktop, also every key pressed since the last frame however soon it
// came up, and no press or release on the keyboard from here to
// platform_frame_end: the frame's reads see the keys as they were when it
// started (on Windows, but for the keys let go when the window loses the
// focus).
void platform_frame_start();

// After each frame's drawing: send what it drew on its way to the display
// before the frame rests.
void platform_frame_end();

// Before allegro_exit: give the library back what the platform borrowed
// from it.
void platform_before_exit();

// True once the desktop has asked the game to stop (a signal on Unix).
bool platform_stop_requested();

// After allegro_exit: end the way the desktop asked, if it asked; otherwise
// return and let the game exit normally.
void platform_finish();

// Tell the player, the platform's own way, why the game cannot run.
void platform_report(const char *message);

#endif
