// Windows: a finer timer for the frame rest, message boxes for failures, the
// gamepads read at the frame's start, and full screen at the frame's edges.
#include "platform.h"

#include <allegro.h>
// winalleg.h after allegro.h: it brings in windows.h the way Allegro needs it.
#include <winalleg.h>
#include <mmsystem.h>

#include <cstdio>

#include "full_screen.h"
#include "pads.h"

// Windows rounds a sleep up to its timer tick (15.6 ms by default), which
// would slow the 10 ms frame rest by half; ask for 1 ms while the game runs.
static constexpr UINT timer_period_ms = 1;
static bool period_set = false;

void platform_before_init() {}

void platform_after_init()
{
    period_set = timeBeginPeriod(timer_period_ms) == TIMERR_NOERROR;
    watch_full_screen_keys();
}

// DirectInput's thread sets key[] as each key arrives, and each drawing call
// reaches the window as it ends: nothing waits for the frame's edges but
// the pads, read as the frame starts, and full screen, switched before the
// frame draws and shown after. (Wine shows the window's new pixels later,
// on its own schedule.)
void platform_frame_start()
{
    switch_full_screen_on_request();
    read_pads();
}

void platform_frame_end()
{
    present_full_screen();
}

void platform_before_exit()
{
    leave_full_screen_for_exit();
}

// Windows ends a GUI program with its window; there are no stop signals.
bool platform_stop_requested()
{
    return false;
}

void platform_finish()
{
    stop_pads();
    if (period_set)
        timeEndPeriod(timer_period_ms);
    period_set = false;
}

void platform_report(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    // A GUI program has no console to read stderr from: show a message box.
    if (system_driver != nullptr && system_driver->message != nullptr)
        allegro_message("%s\n", message);
    else
        MessageBoxA(nullptr, message, "juggle", MB_OK | MB_ICONERROR);
}
