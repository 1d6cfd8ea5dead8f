// The least an Allegro program can do in the game's window: the same 640x480
// 8-bit window and 10 ms rest, with one grey disc where the game's left hand
// starts, moved a step a frame by the keys at the places of A and D. The
// latency benchmark measures the game beside it, so that what the library
// and the system add is told apart from what the game adds.
#include <allegro.h>

#include <cstdio>
#include <cstdlib>

static constexpr int screen_w = 640, screen_h = 480, color_depth = 8;
static constexpr int rest_ms = 10;
static constexpr int start_x = 180, y = 380, radius = 20, step = 3;
static constexpr int min_x = 20, max_x = 300;
static constexpr int grey = 7, black = 0;

int main()
{
    if (allegro_init() != 0 || install_timer() != 0) {
        std::fprintf(stderr, "bare_window: cannot start Allegro (no display?)\n");
        return EXIT_FAILURE;
    }
    set_color_depth(color_depth);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, screen_w, screen_h, 0, 0) != 0 ||
        install_keyboard() != 0) {
        allegro_message("bare_window: %s\n", allegro_error);
        return EXIT_FAILURE;
    }
    int x = start_x;
    while (!key[KEY_ESC]) {
        circlefill(screen, x, y, radius, black);
        if (key[KEY_D] && x + step <= max_x)
            x += step;
        if (key[KEY_A] && x - step >= min_x)
            x -= step;
        circlefill(screen, x, y, radius, grey);
        rest(rest_ms);
    }
    return EXIT_SUCCESS;
}
END_OF_MAIN()
