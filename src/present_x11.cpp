// X11: a picture bigger than 640x480, in full screen or in a window the
// player or the desktop made bigger, goes to a window of our own laid over
// Allegro's, the stage, and the X server scales it (XRender, nearest pixel),
// so the frame only converts and sends the boxes that changed. A connection
// of our own, open from the game's first frame to its exit, so that
// Allegro's input thread and the frame never wait for each other's lock.
// What is asked of the window manager is in x_manager.cpp.
#include "present.h"

#include <allegro.h>
// Allegro's X header, for its windows; Xlib after allegro.h, as that header
// orders them.
#include <xalleg.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "picture.h"
#include "x_errors.h"
#include "x_manager.h"

static constexpr int channel_bits = 8;  // what getr8 and friends give
static constexpr int pixel_bits = 32;
static constexpr int mask_bits = std::numeric_limits<unsigned long>::digits;

// What is made for the stage, from open_stage to close_stage.
struct Stage {
    Window window;
    Pixmap source;  // the picture at its own size, in the screen's format
    Picture source_picture, stage_picture;
    GC source_gc;
    Cursor no_pointer;
    int shown_scale;     // the scale set on source_picture
    bool covers_screen;  // full screen, not the window as it is
};

// The connection and what it has heard, from fit_window to drop_stage:
// the game's window, whether the server tells of new screen sizes (RandR)
// and its first event, the window's inside size and the screen's as last
// reported, and whether the stage must be drawn whole.
static Display *dpy = nullptr;
static DesktopWindow game{};
static bool has_randr = false;
static int randr_event_base = 0;
static int window_w = picture_w, window_h = picture_h;
static int screen_w = picture_w, screen_h = picture_h;
static bool draw_whole = false;

// The stage while it is up (window None otherwise), each palette index as a
// pixel of its screen, and the changed boxes in that form on their way to
// the server.
static Stage stage{};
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

// The size of the game's screen now: its root window's, which follows a
// change of mode where the Display's cached size does not.
static void read_root_size(int *w, int *h)
{
    Window r;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(dpy, game.root, &r, &x, &y, &width, &height, &border, &depth);
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
}

// The presenter's connection to Allegro's display, hearing of the window's
// sizes and of the screen's (RandR's own event too where it runs); false,
// with none open, if there is no window or no display.
static bool open_connection()
{
    XLOCK();
    game.id = _xwin.wm_window;
    const char *name = _xwin.display != nullptr ? DisplayString(_xwin.display) : nullptr;
    if (name != nullptr && game.id != None)
        dpy = XOpenDisplay(name);
    XUNLOCK();
    if (dpy == nullptr)
        return false;
    quiet_errors(dpy);
    game.dpy = dpy;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, game.id, &a)) {
        end_quiet_errors();
        XCloseDisplay(dpy);
        dpy = nullptr;
        return false;
    }
    game.root = a.root;
    window_w = a.width;
    window_h = a.height;
    read_root_size(&screen_w, &screen_h);
    int error_base;
    has_randr = XRRQueryExtension(dpy, &randr_event_base, &error_base) != 0;
    XSelectInput(dpy, game.id, StructureNotifyMask);
    XSelectInput(dpy, game.root, StructureNotifyMask);
    if (has_randr)
        XRRSelectInput(dpy, game.root, RRScreenChangeNotifyMask);
    return true;
}

void fit_window()
{
    if (!open_connection())
        return;
    allow_resizing(game);
    const int scale = desktop_scale(game);
    if (scale > 1)
        resize_window(game, picture_w * scale, picture_h * scale);
    XFlush(dpy);
}

// A pointer with no pixels, as Allegro's own window has.
static Cursor make_no_pointer()
{
    static const char empty = 0;
    const Pixmap bits = XCreateBitmapFromData(dpy, stage.window, &empty, 1, 1);
    XColor black{};
    const Cursor c = XCreatePixmapCursor(dpy, bits, bits, &black, &black, 0, 0);
    XFreePixmap(dpy, bits);
    return c;
}

// The stage: a child of the game's window, as large as the screen and
// clipped by the window, above Allegro's own. It takes no keys, so they go
// on to the game's window, where Allegro reads them.
static void make_stage(const XWindowAttributes &window, XRenderPictFormat *format)
{
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixelOfScreen(window.screen);
    a.event_mask = ExposureMask;
    stage.window = XCreateWindow(dpy, game.id, 0, 0, static_cast<unsigned>(screen_w),
                                 static_cast<unsigned>(screen_h), 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    stage.no_pointer = make_no_pointer();
    XDefineCursor(dpy, stage.window, stage.no_pointer);
    stage.source = XCreatePixmap(dpy, stage.window, picture_w, picture_h,
                                 static_cast<unsigned>(window.depth));
    stage.source_gc = XCreateGC(dpy, stage.source, 0, nullptr);
    stage.source_picture = XRenderCreatePicture(dpy, stage.source, format, 0, nullptr);
    XRenderSetPictureFilter(dpy, stage.source_picture, FilterNearest, nullptr, 0);
    stage.stage_picture = XRenderCreatePicture(dpy, stage.window, format, 0, nullptr);
    stage.shown_scale = 0;
}

// Everything made for the stage, gone.
static void free_stage()
{
    XRenderFreePicture(dpy, stage.stage_picture);
    XRenderFreePicture(dpy, stage.source_picture);
    XFreeGC(dpy, stage.source_gc);
    XFreePixmap(dpy, stage.source);
    XDestroyWindow(dpy, stage.window);
    XFreeCursor(dpy, stage.no_pointer);
    stage = Stage{};
}

bool open_stage(bool full_screen)
{
    const char *what = full_screen ? "full screen" : "the scaled window";
    int event_base, error_base;
    if (dpy == nullptr || !XRenderQueryExtension(dpy, &event_base, &error_base)) {
        std::fprintf(stderr, "juggle: %s needs the X server's RENDER extension\n", what);
        return false;
    }
    XWindowAttributes window;
    if (!XGetWindowAttributes(dpy, game.id, &window)) {
        std::fprintf(stderr, "juggle: %s found no game window\n", what);
        return false;
    }
    XRenderPictFormat *format = XRenderFindVisualFormat(dpy, window.visual);
    if (format == nullptr || !prepare_pixels(window.visual, window.depth)) {
        std::fprintf(stderr, "juggle: %s needs a true-colour screen\n", what);
        return false;
    }
    read_root_size(&screen_w, &screen_h);
    {
        // The server may refuse any of it: too little memory for the
        // pixmap, say.
        XErrorTrap trap(dpy);
        make_stage(window, format);
        if (trap.refused()) {
            const std::string text = trap.text();
            free_stage();
            XSync(dpy, False);
            std::fprintf(stderr, "juggle: the X server refused a stage for %s (%s)\n", what,
                         text.c_str());
            return false;
        }
    }
    XMapRaised(dpy, stage.window);
    stage.covers_screen = full_screen;
    if (full_screen)
        cover_screen(game, screen_w, screen_h);
    draw_whole = true;
    XSync(dpy, False);
    return true;
}

void close_stage()
{
    if (stage.covers_screen)
        uncover_screen(game);
    free_stage();
    XFlush(dpy);
}

void drop_stage()
{
    if (dpy == nullptr)
        return;
    // The server frees all the connection made when it closes, but Xlib's
    // own records of them are ours to free.
    if (stage.window != None)
        free_stage();
    end_quiet_errors();
    XCloseDisplay(dpy);
    dpy = nullptr;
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
    if (stage.window == None)
        return;
    XResizeWindow(dpy, stage.window, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (stage.covers_screen)
        follow_screen_size(game, w, h);
    draw_whole = true;
}

bool poll_window(int *w, int *h)
{
    if (dpy == nullptr) {
        *w = picture_w;
        *h = picture_h;
        return false;
    }
    // Only what has already arrived: no round trip in the frame, but for
    // the screen's new size when it changes.
    bool screen_changed = false;
    while (XEventsQueued(dpy, QueuedAfterReading) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == ConfigureNotify && ev.xconfigure.window == game.id) {
            if (ev.xconfigure.width != window_w || ev.xconfigure.height != window_h)
                draw_whole = true;
            window_w = ev.xconfigure.width;
            window_h = ev.xconfigure.height;
        } else if (ev.type == Expose && ev.xexpose.window == stage.window) {
            draw_whole = true;
        } else if ((ev.type == ConfigureNotify && ev.xconfigure.window == game.root) ||
                   (has_randr && ev.type == randr_event_base + RRScreenChangeNotify)) {
            // Xlib's idea of the screen's size too, for whoever asks it.
            if (has_randr)
                XRRUpdateConfiguration(&ev);
            screen_changed = true;
        }
    }
    if (screen_changed)
        follow_screen();
    *w = window_w;
    *h = window_h;
    const bool whole = draw_whole;
    draw_whole = false;
    return whole;
}

// The server samples the source at 1/scale of each stage pixel's place.
static void set_scale(int scale)
{
    if (scale == stage.shown_scale)
        return;
    XTransform t{};
    t.matrix[0][0] = t.matrix[1][1] = XDoubleToFixed(1.0 / scale);
    t.matrix[2][2] = XDoubleToFixed(1.0);
    XRenderSetPictureTransform(dpy, stage.source_picture, &t);
    stage.shown_scale = scale;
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
    XPutImage(dpy, stage.source, stage.source_gc, &upload, b.x, b.y, b.x, b.y,
              static_cast<unsigned>(b.w), static_cast<unsigned>(b.h));
}

void show_boxes(BITMAP *picture, const Box *boxes, int count, const Placement &at, bool whole)
{
    if (whole)
        XClearWindow(dpy, stage.window);
    set_scale(at.scale);
    for (int i = 0; i < count; i++) {
        const Box &b = boxes[i];
        send_box(picture, b);
        const int s = at.scale;
        XRenderComposite(dpy, PictOpSrc, stage.source_picture, None, stage.stage_picture,
                         b.x * s, b.y * s, 0, 0, at.x + b.x * s, at.y + b.y * s,
                         static_cast<unsigned>(b.w * s), static_cast<unsigned>(b.h * s));
    }
    // Sends without waiting for an answer.
    XFlush(dpy);
}
