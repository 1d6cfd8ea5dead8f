// Unix and X11: signals, a lost display, the window's name and icon, keys
// read by their place, keys and pictures passed on at once, and Allegro's
// input thread held off while a frame reads the keys; the desktop's own
// work at the frame's edges is in desktop.cpp.
#include "platform.h"

#include <allegro.h>
// Allegro's X header, for the lock its input thread takes; Xlib after
// allegro.h, as that header orders them.
#include <xalleg.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop.h"
#include "identity_x11.h"

// The signals a desktop or a shell stops a program with. SIGQUIT is only
// restored, never taken: Ctrl-\ asks for a core on purpose.
static const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
static const int kept_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The disposition each signal had when the process started.
static struct sigaction started_with[NSIG];

// The stop signal that arrived, or 0. The handler may run on any of the
// process's threads (Allegro's and SDL's too), so the flag must be safe
// across threads as well as in a handler: a lock-free atomic is both.
static std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the stop flag is set in a signal handler");

// Only a flag: the frame loop ends at its next test and shuts the library
// down from the main thread, where it is safe to.
static void note_stop(int sig)
{
    stop_signal = sig;
}

static bool was_ignored(int sig)
{
    return started_with[sig].sa_handler == SIG_IGN;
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

// The keys of the main block by their XKB names, which say where a key sits
// whatever it is labelled, each with the Allegro key of the US label there.
// All of them, not just the hands': a key left to Allegro would still be read
// by its label, and the key labelled W on AZERTY would steer beside the one
// in W's place.
struct Place {
    const char *name;
    int key;
};
static const Place main_block[] = {
    {"TLDE", KEY_TILDE},      {"AE01", KEY_1},          {"AE02", KEY_2},
    {"AE03", KEY_3},          {"AE04", KEY_4},          {"AE05", KEY_5},
    {"AE06", KEY_6},          {"AE07", KEY_7},          {"AE08", KEY_8},
    {"AE09", KEY_9},          {"AE10", KEY_0},          {"AE11", KEY_MINUS},
    {"AE12", KEY_EQUALS},     {"AD01", KEY_Q},          {"AD02", KEY_W},
    {"AD03", KEY_E},          {"AD04", KEY_R},          {"AD05", KEY_T},
    {"AD06", KEY_Y},          {"AD07", KEY_U},          {"AD08", KEY_I},
    {"AD09", KEY_O},          {"AD10", KEY_P},          {"AD11", KEY_OPENBRACE},
    {"AD12", KEY_CLOSEBRACE}, {"BKSL", KEY_BACKSLASH},  {"AC01", KEY_A},
    {"AC02", KEY_S},          {"AC03", KEY_D},          {"AC04", KEY_F},
    {"AC05", KEY_G},          {"AC06", KEY_H},          {"AC07", KEY_J},
    {"AC08", KEY_K},          {"AC09", KEY_L},          {"AC10", KEY_COLON},
    {"AC11", KEY_QUOTE},      {"LSGT", KEY_BACKSLASH2}, {"AB01", KEY_Z},
    {"AB02", KEY_X},          {"AB03", KEY_C},          {"AB04", KEY_V},
    {"AB05", KEY_B},          {"AB06", KEY_N},          {"AB07", KEY_M},
    {"AB08", KEY_COMMA},      {"AB09", KEY_STOP},       {"AB10", KEY_SLASH},
};

// The Allegro key of the place an XKB key name stands for, or 0 outside the
// main block.
static int key_of_place(const char (&name)[XkbKeyNameLength])
{
    // XKB names are four characters with no terminator.
    for (const Place &p : main_block)
        if (std::strncmp(name, p.name, XkbKeyNameLength) == 0)
            return p.key;
    return 0;
}

// Allegro's [xkeymap] lines that bind every main-block key of the server by
// its place; empty when the server names no keys.
static std::string keymap_by_place(Display *dpy)
{
    std::string lines;
    int opcode, event, error;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor))
        return lines;
    XkbDescPtr xkb = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    if (xkb == nullptr)
        return lines;
    if (XkbGetNames(dpy, XkbKeyNamesMask, xkb) == Success && xkb->names != nullptr &&
        xkb->names->keys != nullptr)
        for (int code = xkb->min_key_code; code <= xkb->max_key_code; code++)
            if (int k = key_of_place(xkb->names->keys[code].name))
                lines += "keycode" + std::to_string(code) + " = " + std::to_string(k) + "\n";
    XkbFreeKeyboard(xkb, 0, True);
    return lines;
}

// Allegro names a key after the first symbol its layout gives it, so on
// AZERTY, Dvorak or a non-Latin layout the hands' keys move or fall silent.
// Names of places do not change with the layout, so one table made now holds
// for the whole run. It goes in the override config, set once and never
// popped or changed: Allegro's input thread reads [xkeymap] again on every
// keyboard mapping change (a layout switch, a new keyboard), and it must
// find the same section every time.
static void read_keys_by_place()
{
    // A connection of our own: Allegro's belongs to its input thread.
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return;
    const std::string lines = keymap_by_place(dpy);
    XCloseDisplay(dpy);
    if (lines.empty())
        return;
    const std::string section = "[xkeymap]\n" + lines;
    // Allegro's input thread already runs, and a mapping change now would
    // have it read the config while the section is being built.
    XLOCK();
    override_config_data(section.c_str(), static_cast<int>(section.size()));
    XUNLOCK();
}

void platform_before_init()
{
    for (int sig : kept_signals)
        sigaction(sig, nullptr, &started_with[sig]);
}

void platform_after_init()
{
    XSetIOErrorHandler(lose_display);
    read_keys_by_place();
    name_window();
    start_desktop();

    // Allegro's own handlers shut the library down inside the signal, which
    // aborts when the main thread is in the middle of a call, and they
    // replace what a parent asked to ignore; put back what the process
    // started with, and turn the stop signals into a request.
    for (int sig : kept_signals)
        sigaction(sig, &started_with[sig], nullptr);
    struct sigaction stop = {};
    stop.sa_handler = note_stop;
    sigemptyset(&stop.sa_mask);
    for (int sig : stop_signals)
        if (!was_ignored(sig))
            sigaction(sig, &stop, nullptr);
}

// Allegro takes in X events and sends its drawing only from its own thread,
// every 10 ms: a key could wait that long before a frame saw it, and a drawn
// frame as long again before it left for the server. The main thread steps
// in at the frame's edges, under the same lock as that thread.

void platform_frame_start()
{
    XLOCK();
    // Only what the connection has already brought: no round trip on the
    // frames where nothing arrived, which is nearly all of them. Allegro's
    // own handler then sees each event as its thread would.
    if (_xwin.display != nullptr && XEventsQueued(_xwin.display, QueuedAfterReading) > 0)
        _xwin_handle_input();
    XUNLOCK();
    begin_desktop_frame();
}

// Allegro's thread handles X events only under its lock: holding it keeps
// every key event for after the frame's reads. The lock counts its holders,
// so Allegro's own drawing calls on this thread still take it.
void hold_input_off()
{
    XLOCK();
}

void let_input_in()
{
    XUNLOCK();
}

void platform_frame_end()
{
    end_desktop_frame();
    XLOCK();
    // Sends without waiting for an answer.
    if (_xwin.display != nullptr)
        XFlush(_xwin.display);
    XUNLOCK();
}

void platform_before_exit()
{
    leave_desktop();
}

bool platform_stop_requested()
{
    return stop_signal != 0;
}

void platform_finish()
{
    stop_desktop();
    const int sig = stop_signal;
    if (sig == 0)
        return;
    // Die by the same signal, so that a shell or a supervisor sees how the
    // game ended.
    signal(sig, SIG_DFL);
    raise(sig);
}

void platform_report(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
}
