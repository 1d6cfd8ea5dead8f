#include "desktop.h"

#include "full_screen.h"
#include "keys.h"
#include "pads.h"

// Whether the library's input is held off for a frame's reads now.
static bool input_held_off = false;

void start_desktop()
{
    start_keys();
}

void begin_desktop_frame()
{
    switch_full_screen_on_request();
    read_pads();
    // Held off before the taps are taken, so that every press from here on
    // waits for the next frame's taps.
    hold_input_off();
    input_held_off = true;
    hold_taps();
}

// The frame's reads are over.
static void end_reads()
{
    if (!input_held_off)
        return;
    let_go_taps();
    input_held_off = false;
    let_input_in();
}

void end_desktop_frame()
{
    end_reads();
    present_full_screen();
}

void leave_desktop()
{
    end_reads();
    leave_full_screen_for_exit();
}

void stop_desktop()
{
    stop_pads();
    stop_keys();
}
