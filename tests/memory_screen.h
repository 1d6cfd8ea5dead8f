// Allegro without a system driver, with an 8-bit memory bitmap standing in
// for the window: the game's modules draw and read keys as in play.
#ifndef MEMORY_SCREEN_H
#define MEMORY_SCREEN_H

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// False, with a message naming the program, when it cannot be set up.
inline bool open_memory_screen(const char *program)
{
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        std::fprintf(stderr, "%s: install_allegro(SYSTEM_NONE) failed: %s\n", program,
                     allegro_error);
        return false;
    }
    screen = create_bitmap_ex(8, 640, 480);
    if (!screen) {
        std::fprintf(stderr, "%s: cannot create the 640x480 bitmap\n", program);
        return false;
    }
    return true;
}

#endif
