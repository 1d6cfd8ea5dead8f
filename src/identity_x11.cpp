// The X11 window's class, icons, process id and machine. The icons are
// rendered from data/juggle.svg at build time (cmake/x11-icon.cmake).
#include "identity_x11.h"

#include <allegro.h>
// Allegro's X header, for its window and the lock its input thread takes;
// Xlib after allegro.h, as that header orders them.
#include <xalleg.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>

// window_icons: every size, each as its width, its height and its pixels,
// non-premultiplied 0xAARRGGBB, as _NET_WM_ICON wants them.
#include "window_icons.h"
// juggle_icon: one size as an XPM, for the WM_HINTS pixmap.
#include "juggle_icon.xpm"

// Allegro's icon for its X11 windows (an XPM), which no installed header
// declares.
extern "C" {
extern void *allegro_icon;
}

// The name of this machine, which WM_CLIENT_MACHINE gives beside the
// process id: together they say which process a window manager may kill.
static void set_client_machine(Display *dpy, Window w)
{
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return;
    char *names[] = {host};
    XTextProperty text;
    if (XStringListToTextProperty(names, 1, &text) == 0)
        return;
    XSetWMClientMachine(dpy, w, &text);
    XFree(text.value);
}

// A property of format 32, which Xlib takes as an array of longs whatever
// their width.
static void set_cardinals(Display *dpy, Window w, const char *name, const unsigned long *values,
                          int count)
{
    XChangeProperty(dpy, w, XInternAtom(dpy, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values), count);
}

// The icon pixmaps these hints named, and the hints.
static void free_icon_pixmaps(Display *dpy, XWMHints *hints)
{
    if (hints == nullptr)
        return;
    if ((hints->flags & IconPixmapHint) != 0)
        XFreePixmap(dpy, hints->icon_pixmap);
    if ((hints->flags & IconMaskHint) != 0)
        XFreePixmap(dpy, hints->icon_mask);
    XFree(hints);
}

void name_window()
{
    XLOCK();
    // Instance and class alike: a desktop may match either to the menu
    // entry's StartupWMClass, and the entry's own name is the same id. In
    // Allegro's record, not through xwin_set_window_name, which would also
    // give the class to the window drawn in, inside the managed one.
    std::snprintf(_xwin.application_name, sizeof _xwin.application_name, "%s", JUGGLE_APP_ID);
    std::snprintf(_xwin.application_class, sizeof _xwin.application_class, "%s", JUGGLE_APP_ID);
    allegro_icon = static_cast<void *>(juggle_icon);
    Display *dpy = _xwin.display;
    const Window w = _xwin.wm_window;
    if (dpy != nullptr && w != None) {
        // allegro_init gave the window Allegro's own class and icon; its own
        // defaults, given again, take the ones just set. Its icon's pixmaps
        // then serve nothing.
        XWMHints *before = XGetWMHints(dpy, w);
        (*_xwin_window_defaultor)();
        free_icon_pixmaps(dpy, before);
        set_cardinals(dpy, w, "_NET_WM_ICON", window_icons,
                      static_cast<int>(std::size(window_icons)));
        const unsigned long pid = static_cast<unsigned long>(getpid());
        set_cardinals(dpy, w, "_NET_WM_PID", &pid, 1);
        set_client_machine(dpy, w);
    }
    XUNLOCK();
}
