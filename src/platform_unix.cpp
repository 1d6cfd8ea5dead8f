// Unix and X11: signals and a lost display.
#include "platform.h"

#include <allegro.h>
// Xlib after allegro.h, as Allegro's own X headers order them.
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// The signals a desktop or a shell stops a program with. SIGQUIT is only
// restored, never taken: Ctrl-\ asks for a core on purpose.
static const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
static const int kept_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The disposition each signal had when the process started.
static struct sigaction started_with[NSIG];

// The stop signal that arrived, or 0.
static volatile sig_atomic_t stop_signal = 0;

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

void platform_before_init()
{
    for (int sig : kept_signals)
        sigaction(sig, nullptr, &started_with[sig]);
}

void platform_after_init()
{
    XSetIOErrorHandler(lose_display);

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

bool platform_stop_requested()
{
    return stop_signal != 0;
}

void platform_finish()
{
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
