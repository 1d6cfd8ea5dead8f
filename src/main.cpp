// Start-up, the frame loop and shutdown: the only file that talks to the
// platform beyond drawing and the key table.
#include <allegro.h>
// Xlib after allegro.h, as Allegro's own X headers order them.
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "balls.h"
#include "hands.h"
#include "playfield.h"

static constexpr int screen_w = 640;
static constexpr int screen_h = 480;
static constexpr int color_depth = 8;
static constexpr int frame_rest_ms = 10;

// Set from Allegro's own thread when the window's close button is used.
static std::atomic<bool> close_requested{false};

static void request_close()
{
    close_requested = true;
}

// The X server went away. Xlib would exit from inside Allegro's input thread
// and abort in Allegro's shutdown; nothing is left to release, so leave now.
static int lose_display(Display *)
{
    static const char message[] = "juggle: lost the connection to the display\n";
    // If even this write fails, the exit status still tells.
    ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    _exit(EXIT_FAILURE);
}

// The game cannot run without this step: say which one failed and leave.
static void fail(const char *step, bool started)
{
    std::fprintf(stderr, "juggle: %s failed%s%s\n", step, allegro_error[0] ? ": " : "",
                 allegro_error);
    if (started)
        allegro_exit();
    std::exit(EXIT_FAILURE);
}

int main()
{
    // The first colours come from the unseeded generator, the same every run.
    set_balls();

    if (allegro_init() != 0)
        fail("allegro_init (no display?)", false);
    XSetIOErrorHandler(lose_display);
    if (install_timer() != 0)
        fail("install_timer", true);
    set_color_depth(color_depth);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, screen_w, screen_h, 0, 0) != 0)
        fail("set_gfx_mode (640x480, 8-bit window)", true);
    if (install_keyboard() != 0)
        fail("install_keyboard", true);
    set_close_button_callback(request_close);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    set_hands();

    while (!key[KEY_ESC] && !close_requested) {
        move_hands();
        move_balls();
        count_frame();
        rest(frame_rest_ms);
    }

    allegro_exit();
    return 0;
}
END_OF_MAIN()
