#include "x_manager.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "picture.h"
#include "x_errors.h"

// _NET_WM_STATE's actions, and the source a normal application gives.
static constexpr long state_remove = 0;
static constexpr long state_add = 1;
static constexpr long source_application = 1;
// The resolution toolkits take for a scale of 1.
static constexpr double plain_dpi = 96.0;
// Long enough for _NET_SUPPORTED's list of every hint a manager knows.
static constexpr long longest_property = 1024;

struct Rect {
    int x, y, w, h;
};

// Where the window was before it covered the screen (its frame's outer
// corner and its inside's size), and whether a window manager covered it;
// from cover_screen to uncover_screen.
static Rect before_cover{};
static bool covered_by_manager = false;

// A property of 32-bit items (windows, atoms, cardinals) as longs, as Xlib
// hands them; empty if the window has none or is gone.
static std::vector<long> read_longs(Display *dpy, Window w, const char *name, Atom type)
{
    std::vector<long> values;
    Atom got;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, longest_property, False,
                           type, &got, &format, &n, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            const long *v = reinterpret_cast<const long *>(data);
            values.assign(v, v + n);
        }
        XFree(data);
    }
    return values;
}

// True if a window manager that knows _NET_WM_STATE_FULLSCREEN runs: its
// check window names itself, and it lists the state as supported. A
// manager that quit can leave the root naming a window that is gone.
static bool manager_does_full_screen(const DesktopWindow &w)
{
    XErrorTrap trap(w.dpy);
    const std::vector<long> check =
        read_longs(w.dpy, w.root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() != 1)
        return false;
    const std::vector<long> self =
        read_longs(w.dpy, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (self != check)
        return false;
    const long full = static_cast<long>(XInternAtom(w.dpy, "_NET_WM_STATE_FULLSCREEN", False));
    const std::vector<long> supported = read_longs(w.dpy, w.root, "_NET_SUPPORTED", XA_ATOM);
    const bool listed = std::find(supported.begin(), supported.end(), full) != supported.end();
    // Each read waited for its answer, errors included.
    return listed && !trap.refused();
}

// Ask the window manager to add or remove full screen for the window.
static void ask_manager(const DesktopWindow &w, long action)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w.id;
    ev.xclient.message_type = XInternAtom(w.dpy, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = action;
    ev.xclient.data.l[1] =
        static_cast<long>(XInternAtom(w.dpy, "_NET_WM_STATE_FULLSCREEN", False));
    ev.xclient.data.l[3] = source_application;
    XSendEvent(w.dpy, w.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// With no manager to keep it, the window's state is ours to write: a
// manager that quit left full screen in it, and the next one to start
// would take the window as full screen.
static void clear_full_screen_state(const DesktopWindow &w)
{
    const Atom state = XInternAtom(w.dpy, "_NET_WM_STATE", False);
    const long full = static_cast<long>(XInternAtom(w.dpy, "_NET_WM_STATE_FULLSCREEN", False));
    std::vector<long> states = read_longs(w.dpy, w.id, "_NET_WM_STATE", XA_ATOM);
    const auto end = std::remove(states.begin(), states.end(), full);
    if (end == states.end())
        return;
    states.erase(end, states.end());
    XChangeProperty(w.dpy, w.id, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(states.data()),
                    static_cast<int>(states.size()));
}

// The smallest inside the window may have; no largest. Only a minimum: a
// manager may take a base size alone as the minimum.
static void set_minimum_size(const DesktopWindow &w, int width, int height)
{
    XSizeHints hints{};
    hints.flags = PMinSize;
    hints.min_width = width;
    hints.min_height = height;
    XSetWMNormalHints(w.dpy, w.id, &hints);
}

void allow_resizing(const DesktopWindow &w)
{
    set_minimum_size(w, picture_w, picture_h);
}

// The child of the root that holds the window: its frame under a manager
// that has one, the window itself under none.
static Window find_top_level(const DesktopWindow &w)
{
    Window at = w.id;
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(w.dpy, at, &root, &parent, &children, &n))
            return w.id;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return at;
        at = parent;
    }
}

// The window's frame (the window itself under no manager): its origin,
// inside its border, which is the place a request to move the window puts
// it, and its size with the border; and where the window's inside sits from
// that origin.
static Rect read_frame(const DesktopWindow &w, int *inside_x, int *inside_y)
{
    const Window top = find_top_level(w);
    Window r, child;
    int x = 0, y = 0, ix = 0, iy = 0;
    unsigned width = 0, height = 0, border = 0, depth;
    XGetGeometry(w.dpy, top, &r, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(w.dpy, w.id, w.root, 0, 0, &ix, &iy, &child);
    const int b = static_cast<int>(border);
    *inside_x = ix - (x + b);
    *inside_y = iy - (y + b);
    return {x + b, y + b, static_cast<int>(width) + 2 * b, static_cast<int>(height) + 2 * b};
}

// The desktop's work area (_NET_WORKAREA, on the current desktop), or the
// whole screen where the manager names none.
static Rect read_work_area(const DesktopWindow &w)
{
    const std::vector<long> area = read_longs(w.dpy, w.root, "_NET_WORKAREA", XA_CARDINAL);
    const std::vector<long> current =
        read_longs(w.dpy, w.root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    const size_t desktop = current.size() == 1 ? static_cast<size_t>(current[0]) : 0;
    if (area.size() >= 4 * (desktop + 1)) {
        const long *a = &area[4 * desktop];
        return {static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]),
                static_cast<int>(a[3])};
    }
    Window r;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(w.dpy, w.root, &r, &x, &y, &width, &height, &border, &depth);
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// Xft.dpi from the server's resource database, as toolkits read it; 0 if
// it names none.
static double read_dpi(Display *dpy)
{
    const char *resources = XResourceManagerString(dpy);
    if (resources == nullptr)
        return 0;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    char *type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi = std::strtod(value.addr, nullptr);
    XrmDestroyDatabase(db);
    return dpi;
}

int desktop_scale(const DesktopWindow &w)
{
    const double dpi = read_dpi(w.dpy);
    int scale = std::max(1, static_cast<int>(std::floor(dpi / plain_dpi + 0.5)));
    int inside_x, inside_y;
    XWindowAttributes a;
    if (scale == 1 || !XGetWindowAttributes(w.dpy, w.id, &a))
        return 1;
    const Rect frame = read_frame(w, &inside_x, &inside_y);
    const int frame_w = frame.w - a.width, frame_h = frame.h - a.height;
    const Rect area = read_work_area(w);
    while (scale > 1 &&
           (picture_w * scale + frame_w > area.w || picture_h * scale + frame_h > area.h))
        scale--;
    return scale;
}

void resize_window(const DesktopWindow &w, int width, int height)
{
    int inside_x, inside_y;
    XWindowAttributes a;
    if (!XGetWindowAttributes(w.dpy, w.id, &a))
        return;
    const Rect frame = read_frame(w, &inside_x, &inside_y);
    const Rect area = read_work_area(w);
    const int outer_w = frame.w - a.width + width, outer_h = frame.h - a.height + height;
    // A request names the frame's place, not the inside's.
    const int x = std::max(area.x, std::min(frame.x, area.x + area.w - outer_w));
    const int y = std::max(area.y, std::min(frame.y, area.y + area.h - outer_h));
    XMoveResizeWindow(w.dpy, w.id, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
}

// Where no manager does full screen: the window's inside over the whole
// screen, its frame (if a manager put one round it) off the screen's edges.
static void cover_screen_ourselves(const DesktopWindow &w, int screen_w, int screen_h)
{
    int inside_x, inside_y;
    read_frame(w, &inside_x, &inside_y);
    XMoveResizeWindow(w.dpy, w.id, -inside_x, -inside_y, static_cast<unsigned>(screen_w),
                      static_cast<unsigned>(screen_h));
    XRaiseWindow(w.dpy, w.id);
}

void cover_screen(const DesktopWindow &w, int screen_w, int screen_h)
{
    XWindowAttributes a;
    int inside_x, inside_y;
    const Rect frame = read_frame(w, &inside_x, &inside_y);
    before_cover = {frame.x, frame.y, picture_w, picture_h};
    if (XGetWindowAttributes(w.dpy, w.id, &a)) {
        before_cover.w = a.width;
        before_cover.h = a.height;
    }
    // A window smaller than the picture, for a screen smaller than it.
    set_minimum_size(w, 1, 1);
    covered_by_manager = manager_does_full_screen(w);
    if (covered_by_manager)
        ask_manager(w, state_add);
    else
        cover_screen_ourselves(w, screen_w, screen_h);
}

void follow_screen_size(const DesktopWindow &w, int screen_w, int screen_h)
{
    if (!covered_by_manager)
        cover_screen_ourselves(w, screen_w, screen_h);
}

void uncover_screen(const DesktopWindow &w)
{
    // The manager that made the window full screen may have quit since.
    if (covered_by_manager && manager_does_full_screen(w)) {
        ask_manager(w, state_remove);
    } else {
        const Rect &b = before_cover;
        XMoveResizeWindow(w.dpy, w.id, b.x, b.y, static_cast<unsigned>(b.w),
                          static_cast<unsigned>(b.h));
        clear_full_screen_state(w);
    }
    allow_resizing(w);
}
