// Windows: the game's own window, made borderless over the whole monitor it
// is on, and GDI scaling the changed boxes onto it (StretchDIBits) from the
// game's thread. Allegro's painting of its 640x480 picture is held off
// while the stage is up. The exe's manifest makes the process DPI-aware, so
// the monitor's and the window's sizes here are the monitor's own pixels.
#include "present.h"

#include <allegro.h>
// winalleg.h after allegro.h: it brings in windows.h the way Allegro needs it.
#include <winalleg.h>

#include <algorithm>
#include <atomic>

#include "picture.h"

static constexpr LONG_PTR frame_styles =
    WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
static constexpr LONG_PTR frame_ex_styles =
    WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;

// An 8-bit DIB header with the game's palette.
struct PictureInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[palette_size];
};

static HWND window = nullptr;
// The window as it was before it covered the monitor.
static LONG_PTR window_style = 0;
static LONG_PTR window_ex_style = 0;
static RECT window_rect{};
// Read on Allegro's window thread: whether the stage is up, and whether it
// needs painting whole (Windows asked, or a frame did not reach it).
static std::atomic<bool> staged{false};
static std::atomic<bool> uncovered{false};
// Set on Allegro's window thread when the monitor's resolution or scale
// changed, or the window went to another monitor: the stage then covers the
// monitor it is on again.
static std::atomic<bool> monitors_changed{false};
static int stage_w = picture_w, stage_h = 0;
static PictureInfo info;

// On Allegro's window thread, before Allegro's own handling: while the stage
// is up, painting is the frame's (0: handled here).
static int take_painting(HWND wnd, UINT message, WPARAM, LPARAM, int *result)
{
    if (!staged)
        return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(wnd, &ps);
        EndPaint(wnd, &ps);
        uncovered = true;
        *result = 0;
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        // The frame paints the stage black, whole, when it draws it again.
        *result = 1;
        return 0;
    }
    if (message == WM_DISPLAYCHANGE)
        monitors_changed = true;
    if (message == WM_DPICHANGED) {
        // Not the rectangle Windows suggests: the stage covers the monitor.
        monitors_changed = true;
        *result = 0;
        return 0;
    }
    return 1;
}

// The game's palette in a DIB header for rows of the 640-pixel picture.
static void describe_picture()
{
    info.header = BITMAPINFOHEADER{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = picture_w;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = palette_size;
    for (int i = 0; i < palette_size; i++)
        info.colors[i] = RGBQUAD{static_cast<BYTE>(getb8(i)), static_cast<BYTE>(getg8(i)),
                                 static_cast<BYTE>(getr8(i)), 0};
}

// The whole rectangle of the monitor the window is on now; false if Windows
// cannot say.
static bool find_monitor(RECT *rect)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfo(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    *rect = monitor.rcMonitor;
    return true;
}

// The window's old rectangle moved as little as it takes to lie within the
// work area of the monitor the window is on now, whose resolution may have
// gone down while the stage covered it; at its top left if it is larger.
static RECT fit_work_area(const RECT &r)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfo(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return r;
    const RECT &work = monitor.rcWork;
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    const LONG x = std::max(work.left, std::min(r.left, work.right - w));
    const LONG y = std::max(work.top, std::min(r.top, work.bottom - h));
    return RECT{x, y, x + w, y + h};
}

// The borderless window over the whole of this rectangle, in front.
static void cover(const RECT &m)
{
    SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
}

// The window keeps its 640x480 here.
void fit_window() {}

bool open_stage(bool full_screen)
{
    // Windows' only stage is the monitor's.
    if (!full_screen)
        return false;
    window = win_get_window();
    RECT monitor;
    if (window == nullptr || !find_monitor(&monitor))
        return false;
    describe_picture();
    window_style = GetWindowLongPtr(window, GWL_STYLE);
    window_ex_style = GetWindowLongPtr(window, GWL_EXSTYLE);
    GetWindowRect(window, &window_rect);

    monitors_changed = false;
    win_set_msg_pre_proc(take_painting);
    staged = true;
    uncovered = true;
    SetWindowLongPtr(window, GWL_STYLE, (window_style & ~frame_styles) | WS_POPUP);
    SetWindowLongPtr(window, GWL_EXSTYLE, window_ex_style & ~frame_ex_styles);
    cover(monitor);
    return true;
}

void close_stage()
{
    staged = false;
    SetWindowLongPtr(window, GWL_STYLE, window_style);
    SetWindowLongPtr(window, GWL_EXSTYLE, window_ex_style);
    const RECT r = fit_work_area(window_rect);
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
    win_set_msg_pre_proc(nullptr);
    // Allegro paints its picture, now the game's again, all of it.
    InvalidateRect(window, nullptr, FALSE);
}

void drop_stage()
{
    staged = false;
    win_set_msg_pre_proc(nullptr);
}

bool poll_window(int *w, int *h)
{
    if (!staged) {
        *w = picture_w;
        *h = picture_h;
        return false;
    }
    RECT r;
    bool whole = uncovered.exchange(false);
    // The window's new size, read below, then gives the stage, the placement
    // and the factor, and the picture is drawn again whole.
    if (monitors_changed.exchange(false) && find_monitor(&r))
        cover(r);
    if (GetClientRect(window, &r) && (r.right != stage_w || r.bottom != stage_h)) {
        stage_w = r.right;
        stage_h = r.bottom;
        whole = true;
    }
    *w = stage_w;
    *h = stage_h;
    return whole;
}

// Draw the boxes on the window; false if any of them did not reach it.
static bool draw_boxes(BITMAP *picture, const Box *boxes, int count, const Placement &at,
                       bool whole)
{
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return false;
    bool drawn = true;
    if (whole) {
        const RECT all{0, 0, stage_w, stage_h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    const int s = at.scale;
    for (int i = 0; i < count; i++) {
        const Box &b = boxes[i];
        // The box's rows as a top-down DIB of their own.
        info.header.biHeight = -b.h;
        if (StretchDIBits(dc, at.x + b.x * s, at.y + b.y * s, b.w * s, b.h * s, b.x, 0, b.w,
                          b.h, picture->line[b.y], reinterpret_cast<const BITMAPINFO *>(&info),
                          DIB_RGB_COLORS, SRCCOPY) == 0)
            drawn = false;
    }
    ReleaseDC(window, dc);
    GdiFlush();
    return drawn;
}

void show_boxes(BITMAP *picture, const Box *boxes, int count, const Placement &at, bool whole)
{
    // The frame has already taken these boxes as shown: one that failed
    // would stay stale until something else drew over it, so the next frame
    // draws the picture whole, as after Windows asks for a repaint.
    if (!draw_boxes(picture, boxes, count, at, whole))
        uncovered = true;
}
