// The browser: the page is the desktop. Allegro's web drivers do the rest.
#include "platform.h"

#include <emscripten.h>

#include <cstdio>

// The page's own way of showing why the game stopped (Module.report, set by
// the page).
// clang-format off
EM_JS(void, show_on_page, (const char *message), {
    if (Module['report'])
        Module['report'](UTF8ToString(message));
});
// clang-format on

void platform_before_init() {}

void platform_after_init() {}

// The page's key handlers set key[] as each key arrives, between frames, and
// the screen goes to the canvas while the frame rests.
void platform_frame_start() {}

void platform_frame_end() {}

void platform_before_exit() {}

// A page is closed with its tab, which ends everything at once.
bool platform_stop_requested()
{
    return false;
}

void platform_finish() {}

void platform_report(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    // The console is hidden from a player.
    show_on_page(message);
}
