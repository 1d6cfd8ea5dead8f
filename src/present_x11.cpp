// X11: the picture goes to a window of our own laid over Allegro's, and the
// X server scales it (XRender, nearest pixel), so the frame only converts and
// sends the boxes that changed. A connection of our own, so that Allegro's
// input thread and the frame never wait for each other's lock.
#include "present.h"

#include <allegro.h>
// Allegro's X header, for its windows; Xlib after allegro.h, as that header
// orders them.
#include <xalleg.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

static constexpr int picture_w = 640;
static constexpr int picture_h = 480;
static constexpr int palette_size = 256;
static constexpr int channel_bits = 8;  // what getr8 and friends give
static constexpr int pixel_bits = 32;
static constexpr int mask_bits = std::numeric_limits<unsigned long>::digits;
static constexpr int error_text_size = 128;
// _NET_WM_STATE's actions, and the source a normal application gives.
static constexpr long state_remove = 0;
static constexpr long state_add = 1;
static constexpr long source_application = 1;

static Display *dpy = nullptr;
// Xlib's handler of errors on every other connection, and the last error
// on ours not yet looked at (Success if none).
static XErrorHandler other_errors = nullptr;
static XErrorEvent last_error{};
// Whether the server tells of new screen sizes (RandR), and its first event.
static bool has_randr = false;
static int randr_event_base = 0;
static Window managed = None;  // Allegro's window that a window manager handles
static Window root = None;     // the root of the screen the game's window is on
static Window stage = None;
static Pixmap source = None;  // the picture at its own size, in the screen's format
static Picture source_picture = None;
static Picture stage_picture = None;
static GC source_gc = None;
static Cursor no_pointer = None;
static int shown_scale = 0;  // the scale set on source_picture
// Whether a window manager made the window full screen; if not, where the
// window was before it was made to cover the screen.
static bool by_manager = false;
static int window_x = 0, window_y = 0;
// The managed window's size as last reported, the screen's as last read,
// and whether the stage needs drawing whole.
static int stage_w = picture_w, stage_h = picture_h;
static int screen_w = picture_w, screen_h = picture_h;
static bool uncovered = false;

// Each palette index as a pixel of the screen, and the changed boxes in that
// form on their way to the server.
static std::uint32_t pixel_of[palette_size];
static std::uint32_t converted[picture_w * picture_h];
static XImage upload;

// An 8-bit channel at the place and width the visual's mask gives it: cut
// to its top bits for a narrower field, repeated for a wider one (10 bits a
// channel on a 30-bit screen), so that full stays full.
static std::uint32_t place_channel(int value, unsigned long mask)
{
    int shift = 0, bits = 0;
    while (shift < mask_bits && (mask >> shift & 1) == 0)
        shift++;
    while (shift + bits < mask_bits && (mask >> (shift + bits) & 1))
        bits++;
    if (bits == 0)
        return 0;
    unsigned long long field = 0;
    int filled = 0;
    for (; filled < bits; filled += channel_bits)
        field = field << channel_bits | static_cast<unsigned long long>(value);
    return static_cast<std::uint32_t>(field >> (filled - bits) << shift);
}

// The game's palette as the screen's pixels, and the image they go out in.
static bool prepare_pixels(Visual *visual, int depth)
{
    if (visual->c_class != TrueColor)
        return false;
    for (int i = 0; i < palette_size; i++)
        pixel_of[i] = place_channel(getr8(i), visual->red_mask) |
                      place_channel(getg8(i), visual->green_mask) |
                      place_channel(getb8(i), visual->blue_mask);
    upload = XImage{};
    upload.width = picture_w;
    upload.height = picture_h;
    upload.format = ZPixmap;
    upload.data = reinterpret_cast<char *>(converted);
    const std::uint32_t probe = 1;
    upload.byte_order = *reinterpret_cast<const unsigned char *>(&probe) ? LSBFirst : MSBFirst;
    upload.bitmap_unit = pixel_bits;
    upload.bitmap_bit_order = MSBFirst;
    upload.bitmap_pad = pixel_bits;
    upload.depth = depth;
    upload.bytes_per_line = picture_w * static_cast<int>(sizeof converted[0]);
    upload.bits_per_pixel = pixel_bits;
    upload.red_mask = visual->red_mask;
    upload.green_mask = visual->green_mask;
    upload.blue_mask = visual->blue_mask;
    return XInitImage(&upload) != 0;
}

// Errors on the presenter's connection are noted, never fatal: the window
// manager's check window may have gone with it, and the server may refuse
// a stage. Every other connection's go on to the handler that was there.
static int note_error(Display *d, XErrorEvent *e)
{
    if (d != dpy || dpy == nullptr)
        return other_errors(d, e);
    last_error = *e;
    return 0;
}

// Whether the server refused a request from since (NextRequest before the
// first) on, of those it has answered: a sync first for requests with no
// reply. Errors of earlier requests, from the frame's drawing, say, do not
// count.
static bool refused_since(unsigned long since)
{
    const bool refused = last_error.error_code != Success && last_error.serial >= since;
    last_error = XErrorEvent{};
    return refused;
}

// The size of the game's screen now: its root window's, which follows a
// change of mode where the Display's cached size does not.
static void read_root_size(int *w, int *h)
{
    Window r;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(dpy, root, &r, &x, &y, &width, &height, &border, &depth);
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
}

// True if a window manager that knows _NET_WM_STATE_FULLSCREEN runs: its
// check window names itself, and it lists the state as supported. A
// manager that quit can leave the root naming a window that is gone.
static bool manager_does_full_screen()
{
    const unsigned long since = NextRequest(dpy);
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    auto window_in = [&](Window w) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        Window found = None;
        if (XGetWindowProperty(dpy, w, check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                               &after, &data) == Success &&
            data != nullptr) {
            if (n == 1)
                found = *reinterpret_cast<Window *>(data);
            XFree(data);
        }
        return found;
    };
    const Window wm = window_in(root);
    if (wm == None || window_in(wm) != wm)
        return false;

    const Atom full = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTED", False), 0, 1024, False,
                           XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data != nullptr) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < n && !listed; i++)
            listed = atoms[i] == full;
        XFree(data);
    }
    // Each read waited for its answer, errors included.
    return listed && !refused_since(since);
}

// Ask the window manager to add or remove full screen for the game's window.
static void ask_manager(long action)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = managed;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = action;
    ev.xclient.data.l[1] =
        static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False));
    ev.xclient.data.l[3] = source_application;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Allegro tells the window manager that the window is 640x480 and no other
// size, and a window manager keeps a window of fixed size out of full
// screen: let it have any size while in full screen (fixed: false).
static void fix_window_size(bool fixed)
{
    XSizeHints hints{};
    hints.flags = PBaseSize | (fixed ? PMinSize | PMaxSize : 0);
    hints.min_width = hints.max_width = hints.base_width = picture_w;
    hints.min_height = hints.max_height = hints.base_height = picture_h;
    XSetWMNormalHints(dpy, managed, &hints);
}

// With no window manager to do it: the managed window over the whole of
// its screen, at the screen's size now.
static void cover_screen_ourselves(int w, int h)
{
    XMoveResizeWindow(dpy, managed, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XRaiseWindow(dpy, managed);
}

// The managed window full screen, by the window manager or, with none, by
// covering the whole screen ourselves.
static void cover_screen()
{
    Window child;
    XTranslateCoordinates(dpy, managed, root, 0, 0, &window_x, &window_y, &child);
    by_manager = manager_does_full_screen();
    if (by_manager) {
        fix_window_size(false);
        ask_manager(state_add);
    } else
        cover_screen_ourselves(screen_w, screen_h);
}

static void uncover_screen()
{
    // The manager that made the window full screen may have quit since.
    if (by_manager && manager_does_full_screen())
        ask_manager(state_remove);
    else
        XMoveResizeWindow(dpy, managed, window_x, window_y, picture_w, picture_h);
    if (by_manager)
        fix_window_size(true);
}

// A pointer with no pixels, as Allegro's own window has.
static Cursor make_no_pointer()
{
    static const char empty = 0;
    const Pixmap bits = XCreateBitmapFromData(dpy, stage, &empty, 1, 1);
    XColor black{};
    const Cursor c = XCreatePixmapCursor(dpy, bits, bits, &black, &black, 0, 0);
    XFreePixmap(dpy, bits);
    return c;
}

// The stage: a child of the managed window, as large as the screen and
// clipped by it, above Allegro's own. It takes no keys, so they go on to the
// managed window, where Allegro reads them. false if the server refused any
// of it (too little memory for the pixmap, say).
static bool make_stage(const XWindowAttributes &window, XRenderPictFormat *format)
{
    const unsigned long since = NextRequest(dpy);
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixelOfScreen(window.screen);
    a.event_mask = ExposureMask;
    stage = XCreateWindow(dpy, managed, 0, 0, static_cast<unsigned>(screen_w),
                          static_cast<unsigned>(screen_h), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixel | CWEventMask, &a);
    no_pointer = make_no_pointer();
    XDefineCursor(dpy, stage, no_pointer);
    source =
        XCreatePixmap(dpy, stage, picture_w, picture_h, static_cast<unsigned>(window.depth));
    source_gc = XCreateGC(dpy, source, 0, nullptr);
    source_picture = XRenderCreatePicture(dpy, source, format, 0, nullptr);
    XRenderSetPictureFilter(dpy, source_picture, FilterNearest, nullptr, 0);
    stage_picture = XRenderCreatePicture(dpy, stage, format, 0, nullptr);
    shown_scale = 0;
    XSync(dpy, False);
    return !refused_since(since);
}

// Everything made for the stage, gone.
static void free_stage()
{
    XRenderFreePicture(dpy, stage_picture);
    XRenderFreePicture(dpy, source_picture);
    XFreeGC(dpy, source_gc);
    XFreePixmap(dpy, source);
    XDestroyWindow(dpy, stage);
    XFreeCursor(dpy, no_pointer);
    stage = None;
}

// The presenter's own connection, made once, with its error handler.
static bool open_connection()
{
    XLOCK();
    managed = _xwin.wm_window;
    const char *name = _xwin.display != nullptr ? DisplayString(_xwin.display) : nullptr;
    const bool first = dpy == nullptr;
    if (first && name != nullptr)
        dpy = XOpenDisplay(name);
    XUNLOCK();
    if (dpy == nullptr)
        return false;
    if (first) {
        // Once in the program: the handler stays for a later connection.
        if (other_errors == nullptr)
            other_errors = XSetErrorHandler(note_error);
        int error_base;
        has_randr = XRRQueryExtension(dpy, &randr_event_base, &error_base) != 0;
    }
    return true;
}

// Hear of the root window's new sizes (RandR's own event too where it
// runs), or stop hearing of them.
static void watch_screen(bool watch)
{
    XSelectInput(dpy, root, watch ? StructureNotifyMask : NoEventMask);
    if (has_randr)
        XRRSelectInput(dpy, root, watch ? RRScreenChangeNotifyMask : 0);
}

bool open_stage()
{
    int event_base, error_base;
    if (!open_connection() || managed == None ||
        !XRenderQueryExtension(dpy, &event_base, &error_base)) {
        std::fprintf(stderr, "juggle: full screen needs the X server's RENDER extension\n");
        return false;
    }
    XWindowAttributes window;
    if (!XGetWindowAttributes(dpy, managed, &window)) {
        std::fprintf(stderr, "juggle: full screen found no game window\n");
        return false;
    }
    root = window.root;
    XRenderPictFormat *format = XRenderFindVisualFormat(dpy, window.visual);
    if (format == nullptr || !prepare_pixels(window.visual, window.depth)) {
        std::fprintf(stderr, "juggle: full screen needs a true-colour screen\n");
        return false;
    }
    read_root_size(&screen_w, &screen_h);
    if (!make_stage(window, format)) {
        char text[error_text_size] = "";
        XGetErrorText(dpy, last_error.error_code, text, sizeof text);
        free_stage();
        XSync(dpy, False);
        last_error = XErrorEvent{};
        std::fprintf(stderr, "juggle: the X server refused a full-screen stage (%s)\n", text);
        return false;
    }
    XMapRaised(dpy, stage);

    // Its size from now on, as the window manager or we change it.
    XSelectInput(dpy, managed, StructureNotifyMask);
    watch_screen(true);
    stage_w = window.width;
    stage_h = window.height;
    cover_screen();
    uncovered = true;
    XSync(dpy, False);
    return true;
}

void close_stage()
{
    XSelectInput(dpy, managed, NoEventMask);
    watch_screen(false);
    uncover_screen();
    free_stage();
    // Events of the stage just gone, or sizes of the window, mean nothing
    // to the next one; nor do errors.
    XSync(dpy, True);
    last_error = XErrorEvent{};
}

void drop_stage()
{
    // Closing the connection frees all it made.
    XCloseDisplay(dpy);
    dpy = nullptr;
    stage = None;
}

// The screen has a new size: the stage takes it, and so does the window
// where no window manager does that for us.
static void follow_screen()
{
    int w, h;
    read_root_size(&w, &h);
    if (w == screen_w && h == screen_h)
        return;
    screen_w = w;
    screen_h = h;
    XResizeWindow(dpy, stage, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!by_manager) {
        cover_screen_ourselves(w, h);
        stage_w = w;
        stage_h = h;
    }
    uncovered = true;
}

bool poll_stage(int *w, int *h)
{
    // Only what has already arrived: no round trip in the frame, but for
    // the screen's new size when it changes.
    bool screen_changed = false;
    while (XEventsQueued(dpy, QueuedAfterReading) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == ConfigureNotify && ev.xconfigure.window == managed &&
            (ev.xconfigure.width != stage_w || ev.xconfigure.height != stage_h)) {
            stage_w = ev.xconfigure.width;
            stage_h = ev.xconfigure.height;
            uncovered = true;
        } else if (ev.type == Expose && ev.xexpose.window == stage) {
            uncovered = true;
        } else if ((ev.type == ConfigureNotify && ev.xconfigure.window == root) ||
                   (has_randr && ev.type == randr_event_base + RRScreenChangeNotify)) {
            // Xlib's idea of the screen's size too, for whoever asks it.
            if (has_randr)
                XRRUpdateConfiguration(&ev);
            screen_changed = true;
        }
    }
    if (screen_changed)
        follow_screen();
    *w = stage_w;
    *h = stage_h;
    const bool whole = uncovered;
    uncovered = false;
    return whole;
}

// The server samples the source at 1/scale of each stage pixel's place.
static void set_scale(int scale)
{
    if (scale == shown_scale)
        return;
    XTransform t{};
    t.matrix[0][0] = t.matrix[1][1] = XDoubleToFixed(1.0 / scale);
    t.matrix[2][2] = XDoubleToFixed(1.0);
    XRenderSetPictureTransform(dpy, source_picture, &t);
    shown_scale = scale;
}

// One box of the picture in the screen's pixels, into the source pixmap.
static void send_box(BITMAP *picture, const Box &b)
{
    for (int y = b.y; y < b.y + b.h; y++) {
        const unsigned char *from = picture->line[y] + b.x;
        std::uint32_t *to = converted + static_cast<std::ptrdiff_t>(y) * picture_w + b.x;
        for (int x = 0; x < b.w; x++)
            to[x] = pixel_of[from[x]];
    }
    XPutImage(dpy, source, source_gc, &upload, b.x, b.y, b.x, b.y, static_cast<unsigned>(b.w),
              static_cast<unsigned>(b.h));
}

void show_boxes(BITMAP *picture, const Box *boxes, int count, const Placement &at, bool whole)
{
    if (whole)
        XClearWindow(dpy, stage);
    set_scale(at.scale);
    for (int i = 0; i < count; i++) {
        const Box &b = boxes[i];
        send_box(picture, b);
        const int s = at.scale;
        XRenderComposite(dpy, PictOpSrc, source_picture, None, stage_picture, b.x * s, b.y * s,
                         0, 0, at.x + b.x * s, at.y + b.y * s, static_cast<unsigned>(b.w * s),
                         static_cast<unsigned>(b.h * s));
    }
    // Sends without waiting for an answer.
    XFlush(dpy);
}
