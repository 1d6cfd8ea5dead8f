// One record of who holds each key, written into Allegro's key[] on either
// thread. Allegro's keyboard driver writes key[] itself from its own thread
// and only then calls the low-level callback, so the callback puts back a
// key that a pad or a tap still holds; the platform holds that thread off
// key[] while a frame reads it (desktop.h), so no frame sees the key up in
// between.
//
// A press that ends before any frame has read it would never have existed
// for the game: each press is noted, and the next frame holds its key down
// through its reads however soon the key came up again. A key held across
// frames is down in those frames and up after, exactly as the keyboard says.
#include "keys.h"

#include <allegro.h>

#include <atomic>

#include "full_screen.h"

// Allegro marks a key's release by this bit of the scancode it passes.
static constexpr int released_bit = 0x80;

// Who holds a key, a bit each.
static constexpr unsigned char by_keyboard = 1, by_pads = 2, by_tap = 4;

// Written by the keyboard driver's thread and the main thread alike.
static std::atomic<unsigned char> holders[KEY_MAX];
// Keys pressed on the keyboard since the last frame began reading.
static std::atomic<bool> pressed[KEY_MAX];

// key[k] down while anyone holds k. If the other thread changes who holds k
// while this one writes, write again: the last write then always follows
// the last change.
static void show_key(int k)
{
    unsigned char h;
    do {
        h = holders[k];
        key[k] = h ? -1 : 0;
    } while (holders[k] != h);
}

static void hold(int k, unsigned char by)
{
    holders[k] |= by;
    show_key(k);
}

static void let_go(int k, unsigned char by)
{
    holders[k] &= static_cast<unsigned char>(~by);
    show_key(k);
}

// Allegro's keyboard driver has just set key[] for a press or a release.
static void note_keyboard(int scancode)
{
    const int k = scancode & ~released_bit;
    const bool down = (scancode & released_bit) == 0;
    note_full_screen_key(k, down);
    if (k <= 0 || k >= KEY_MAX)
        return;
    if (!down) {
        let_go(k, by_keyboard);
        return;
    }
    // The driver repeats a press while the key stays down (Allegro's own
    // timer on Windows, the server's autorepeat on X11): only a key that
    // was up is a new press, else a long hold would last a frame longer.
    if (holders[k] & by_keyboard)
        return;
    pressed[k] = true;
    hold(k, by_keyboard);
}

void start_keys()
{
    for (int k = 0; k < KEY_MAX; k++) {
        holders[k] = key[k] ? by_keyboard : 0;
        pressed[k] = false;
    }
    keyboard_lowlevel_callback = note_keyboard;
}

void stop_keys()
{
    if (keyboard_lowlevel_callback == note_keyboard)
        keyboard_lowlevel_callback = nullptr;
    for (int k = 0; k < KEY_MAX; k++) {
        holders[k] = 0;
        pressed[k] = false;
    }
}

void hold_key_by_pads(int k, bool held)
{
    if (((holders[k] & by_pads) != 0) == held)
        return;
    if (held)
        hold(k, by_pads);
    else
        let_go(k, by_pads);
}

void hold_taps()
{
    for (int k = 0; k < KEY_MAX; k++)
        if (pressed[k].exchange(false))
            hold(k, by_tap);
}

void let_go_taps()
{
    for (int k = 0; k < KEY_MAX; k++)
        if (holders[k] & by_tap)
            let_go(k, by_tap);
}
