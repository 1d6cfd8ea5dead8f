// Start-up, the frame loop and shutdown. What the operating system needs
// beyond Allegro lives behind platform.h.
#include <allegro.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "picture.h"
#include "platform.h"
#include "playfield.h"

static constexpr int frame_rest_ms = 10;

// Set from Allegro's own thread when the window's close button is used.
static std::atomic<bool> close_requested{false};

static void request_close()
{
    close_requested = true;
}

// The game cannot run without this step: say which one failed and leave.
static void fail(const char *step, bool started)
{
    char message[512];
    std::snprintf(message, sizeof message, "juggle: %s failed%s%s", step,
                  allegro_error[0] ? ": " : "", allegro_error);
    platform_report(message);
    if (started)
        allegro_exit();
    platform_finish();
    std::exit(EXIT_FAILURE);
}

int main()
{
    // The first colours come from the unseeded generator, the same every run.
    set_balls();

    platform_before_init();
    if (allegro_init() != 0)
        fail("allegro_init (no display?)", false);
    platform_after_init();
    if (install_timer() != 0)
        fail("install_timer", true);
    set_color_depth(picture_depth);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, picture_w, picture_h, 0, 0) != 0)
        fail("set_gfx_mode (640x480, 8-bit window)", true);
    if (install_keyboard() != 0)
        fail("install_keyboard", true);
    set_close_button_callback(request_close);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    set_hands();

    for (;;) {
        platform_frame_start();
        if (key[KEY_ESC] || close_requested || platform_stop_requested())
            break;
        play_frame();
        platform_frame_end();
        rest(frame_rest_ms);
    }

    platform_before_exit();
    allegro_exit();
    platform_finish();
    return 0;
}
END_OF_MAIN()
