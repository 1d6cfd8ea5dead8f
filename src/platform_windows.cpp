// Windows: a finer timer for the frame rest and message boxes for failures;
// the desktop's work at the frame's edges is in desktop.cpp.
#include "platform.h"

#include <allegro.h>
// winalleg.h after allegro.h: it brings in windows.h the way Allegro needs it.
#include <winalleg.h>
#include <mmsystem.h>

#include <cstdio>

#include "desktop.h"

// Windows rounds a sleep up to its timer tick (15.6 ms by default), which
// would slow the 10 ms frame rest by half; ask for 1 ms while the game runs.
static constexpr UINT timer_period_ms = 1;
static bool period_set = false;

void platform_before_init() {}

void platform_after_init()
{
    period_set = timeBeginPeriod(timer_period_ms) == TIMERR_NOERROR;
    start_desktop();
}

// Allegro's window thread sets key[] as each key arrives (held off only while
// a frame reads the keys), and each drawing call reaches the window as it
// ends: nothing else waits for the frame's edges but the desktop's own work.
void platform_frame_start()
{
    begin_desktop_frame();
}

// Allegro's window thread writes key[] from DirectInput's events under a
// lock of its own (patches/): holding it keeps every key event for after
// the frame's reads.
void hold_input_off()
{
    win_hold_key_input();
}

void let_input_in()
{
    win_release_key_input();
}

void platform_frame_end()
{
    end_desktop_frame();
    // Wine sends a window's new pixels to the X server when a thread looks
    // at its messages, or else at some later drawing call: in a game that
    // never looks, the next frame's first one, which erases the left hand,
    // so that players under Wine saw that hand in one picture in five. Looking
    // once the frame is drawn shows every frame whole; on Windows it is a
    // look at an empty queue.
    MSG message;
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
}

void platform_before_exit()
{
    leave_desktop();
}

// Windows ends a GUI program with its window; there are no stop signals.
bool platform_stop_requested()
{
    return false;
}

void platform_finish()
{
    stop_desktop();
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
