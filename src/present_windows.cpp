// Windows: the game's own window, with a sizing border and a maximize box,
// at the whole factor of its monitor's scale that fits; GDI scales the
// changed boxes onto it (StretchDIBits) from the game's thread whenever it
// is not the picture's own size: made larger by the player, or borderless
// over the whole monitor it is on. Allegro's painting of its 640x480
// picture is held off while the stage is up. The exe's manifest makes the
// process per-monitor DPI-aware, so every size here is the monitor's own
// pixels, and Windows stretches nothing.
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
// What Allegro's fixed window lacks for the player to resize and maximise it.
static constexpr LONG_PTR sizing_styles = WS_THICKFRAME | WS_MAXIMIZEBOX;
// The DPI at which a desktop is not scaled (100 %).
static constexpr UINT unscaled_dpi = USER_DEFAULT_SCREEN_DPI;
// Frames after a switch in which the window is held to the size the switch
// gave it: half a second, far longer than a window manager takes to answer.
static constexpr int settle_frames = 50;

// An 8-bit DIB header with the game's palette.
struct PictureInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[palette_size];
};

// The window as it was before it covered the monitor: its styles, its
// place (with its size before it was maximised) and its DPI then.
struct WindowState {
    LONG_PTR style, ex_style;
    WINDOWPLACEMENT placement;
    UINT dpi;
};

// Allegro's window, from fit_window to drop_stage.
static HWND window = nullptr;
static WindowState before_full_screen{};
// The framed window's outer size as leaving full screen set it, and how
// many frames more the window is held to that size or, covering, to the
// monitor's.
static LONG settled_w = 0, settled_h = 0;
static int settling_frames = 0;
// Read on Allegro's window thread: whether a stage is up, and whether it
// covers the monitor.
static std::atomic<bool> staged{false};
static std::atomic<bool> covering{false};
// Set on Allegro's window thread, taken on the game's: the stage needs
// drawing all again (Windows asked, or a frame did not reach it); the
// monitor's resolution or scale changed, or the window went to another
// monitor, so that full screen covers it again; the window's DPI changed,
// so that the framed window takes the factor its monitor asks for now.
static std::atomic<bool> draw_whole{false};
static std::atomic<bool> monitors_changed{false};
static std::atomic<bool> dpi_changed{false};
// The window's inside when last polled.
static int window_w = picture_w, window_h = picture_h;
static PictureInfo info;

// The window's outer rectangle for an inside of w x h at this DPI, at the
// origin.
static RECT frame_for(int w, int h, UINT dpi)
{
    RECT r{0, 0, w, h};
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtr(window, GWL_EXSTYLE)), dpi);
    return r;
}

// On Allegro's window thread: the smallest window is the one that shows the
// picture whole (0: handled here). Full screen's borderless window is left
// to cover whatever monitor it is on.
static void limit_size(MINMAXINFO *limits)
{
    const RECT r = frame_for(picture_w, picture_h, GetDpiForWindow(window));
    limits->ptMinTrackSize = POINT{r.right - r.left, r.bottom - r.top};
}

// On Allegro's window thread, before Allegro's own handling (0: handled
// here, with *result Windows' answer).
static int take_messages(HWND wnd, UINT message, WPARAM, LPARAM lparam, int *result)
{
    if (message == WM_GETMINMAXINFO && !covering) {
        limit_size(reinterpret_cast<MINMAXINFO *>(lparam));
        *result = 0;
        return 0;
    }
    if (message == WM_DISPLAYCHANGE)
        monitors_changed = true;
    if (message == WM_DPICHANGED) {
        // Not the rectangle Windows suggests, which scales the window by
        // the ratio of the two DPIs: the frame gives it a whole factor.
        monitors_changed = true;
        dpi_changed = true;
        *result = 0;
        return 0;
    }
    // While the stage is up, painting is the frame's.
    if (!staged)
        return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(wnd, &ps);
        EndPaint(wnd, &ps);
        draw_whole = true;
        *result = 0;
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        // The frame paints the stage black, whole, when it draws it again.
        *result = 1;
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

// The monitor the window is on now, whole and without the taskbar; false
// if Windows cannot say.
static bool find_monitor(MONITORINFO *monitor)
{
    *monitor = MONITORINFO{};
    monitor->cbSize = sizeof *monitor;
    return GetMonitorInfo(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), monitor) != 0;
}

// The rectangle moved as little as it takes to lie within the work area of
// the monitor the window is on now; at its top left if it is larger.
static RECT fit_work_area(const RECT &r)
{
    MONITORINFO monitor;
    if (!find_monitor(&monitor))
        return r;
    const RECT &work = monitor.rcWork;
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    const LONG x = std::max(work.left, std::min(r.left, work.right - w));
    const LONG y = std::max(work.top, std::min(r.top, work.bottom - h));
    return RECT{x, y, x + w, y + h};
}

// The factor the window's monitor asks for: its DPI over 96, rounded to the
// nearest whole number with halves up, lowered until the window with its
// frame fits the monitor's work area, never below 1.
static int desktop_scale()
{
    MONITORINFO monitor;
    const UINT dpi = GetDpiForWindow(window);
    int scale = static_cast<int>((dpi + unscaled_dpi / 2) / unscaled_dpi);
    if (!find_monitor(&monitor))
        return 1;
    const LONG work_w = monitor.rcWork.right - monitor.rcWork.left;
    const LONG work_h = monitor.rcWork.bottom - monitor.rcWork.top;
    for (; scale > 1; scale--) {
        const RECT r = frame_for(picture_w * scale, picture_h * scale, dpi);
        if (r.right - r.left <= work_w && r.bottom - r.top <= work_h)
            break;
    }
    return std::max(scale, 1);
}

// The framed window, with the frame its style now asks for, at the
// monitor's factor, about the same centre, within the work area.
static void show_at_desktop_scale()
{
    const int scale = desktop_scale();
    const RECT frame = frame_for(picture_w * scale, picture_h * scale, GetDpiForWindow(window));
    RECT now;
    GetWindowRect(window, &now);
    const LONG w = frame.right - frame.left, h = frame.bottom - frame.top;
    const LONG x = (now.left + now.right - w) / 2, y = (now.top + now.bottom - h) / 2;
    const RECT r = fit_work_area(RECT{x, y, x + w, y + h});
    SetWindowPos(window, nullptr, r.left, r.top, w, h,
                 SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

void fit_window()
{
    window = win_get_window();
    if (window == nullptr)
        return;
    win_set_msg_pre_proc(take_messages);
    // The thicker frame and the new size in one step: the inside never
    // passes through a size smaller than the picture.
    SetWindowLongPtr(window, GWL_STYLE, GetWindowLongPtr(window, GWL_STYLE) | sizing_styles);
    show_at_desktop_scale();
}

// The borderless window over the whole monitor it is on, in front.
static bool cover_monitor()
{
    MONITORINFO monitor;
    if (!find_monitor(&monitor))
        return false;
    const RECT &m = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    return true;
}

// From the framed window, as it is, to the borderless one over the monitor.
static bool enter_full_screen()
{
    WindowState &s = before_full_screen;
    s.placement = WINDOWPLACEMENT{};
    s.placement.length = sizeof s.placement;
    if (!GetWindowPlacement(window, &s.placement))
        return false;
    s.style = GetWindowLongPtr(window, GWL_STYLE);
    s.ex_style = GetWindowLongPtr(window, GWL_EXSTYLE);
    s.dpi = GetDpiForWindow(window);
    covering = true;
    // Not maximised while it covers the monitor: the placement saved above
    // maximises it again on the way back.
    SetWindowLongPtr(window, GWL_STYLE, (s.style & ~(frame_styles | WS_MAXIMIZE)) | WS_POPUP);
    SetWindowLongPtr(window, GWL_EXSTYLE, s.ex_style & ~frame_ex_styles);
    if (cover_monitor()) {
        // A maximised window is the manager's to size until it lets go of it.
        settling_frames = (s.style & WS_MAXIMIZE) ? 0 : settle_frames;
        return true;
    }
    SetWindowLongPtr(window, GWL_STYLE, s.style);
    SetWindowLongPtr(window, GWL_EXSTYLE, s.ex_style);
    covering = false;
    return false;
}

// The framed window again as it was: maximised, or at its old place and
// size, moved back onto the monitor's work area if the resolution went down
// meanwhile, and at the new monitor's factor if it has another scale.
static void leave_full_screen()
{
    const WindowState &s = before_full_screen;
    SetWindowLongPtr(window, GWL_STYLE, s.style & ~WS_MAXIMIZE);
    SetWindowLongPtr(window, GWL_EXSTYLE, s.ex_style);
    covering = false;
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    SetWindowPlacement(window, &s.placement);
    settling_frames = 0;
    if (s.placement.showCmd == SW_SHOWMAXIMIZED)
        return;
    if (GetDpiForWindow(window) != s.dpi) {
        show_at_desktop_scale();
        return;
    }
    // Its old size, given again with the move: under Wine the window manager's
    // late answer to the end of full screen can still be changing it.
    const RECT &normal = s.placement.rcNormalPosition;
    const LONG w = normal.right - normal.left, h = normal.bottom - normal.top;
    RECT now;
    GetWindowRect(window, &now);
    const RECT r = fit_work_area(RECT{now.left, now.top, now.left + w, now.top + h});
    SetWindowPos(window, nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOOWNERZORDER);
    settled_w = w;
    settled_h = h;
    settling_frames = settle_frames;
}

// Whether the window lies exactly over its whole monitor.
static bool covers_monitor()
{
    MONITORINFO monitor;
    RECT now;
    if (!find_monitor(&monitor) || !GetWindowRect(window, &now))
        return true;
    const RECT &m = monitor.rcMonitor;
    return now.left == m.left && now.top == m.top && now.right == m.right &&
           now.bottom == m.bottom;
}

// Under Wine a window manager's answer to an earlier request (openbox's to
// a resize, or to the end of full screen, when it puts back the size it saw
// before: the whole monitor) can come after a switch gave the window its new
// size, and Wine takes that old answer for the window's own size. Give the
// switch's size back while that can happen.
static void hold_size()
{
    if (settling_frames == 0)
        return;
    settling_frames--;
    if (covering) {
        if (!covers_monitor())
            cover_monitor();
        return;
    }
    RECT now;
    if (IsZoomed(window) || IsIconic(window) || !GetWindowRect(window, &now))
        return;
    if (now.right - now.left != settled_w || now.bottom - now.top != settled_h) {
        const RECT r =
            fit_work_area(RECT{now.left, now.top, now.left + settled_w, now.top + settled_h});
        SetWindowPos(window, nullptr, r.left, r.top, settled_w, settled_h,
                     SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    }
}

bool open_stage(bool full_screen)
{
    if (window == nullptr)
        return false;
    describe_picture();
    if (full_screen && !enter_full_screen())
        return false;
    staged = true;
    draw_whole = true;
    return true;
}

void close_stage()
{
    if (covering)
        leave_full_screen();
    staged = false;
    // Allegro paints its picture, now the game's again, all of it.
    InvalidateRect(window, nullptr, FALSE);
}

void drop_stage()
{
    staged = false;
    win_set_msg_pre_proc(nullptr);
    window = nullptr;
}

bool poll_window(int *w, int *h)
{
    if (window == nullptr) {
        *w = picture_w;
        *h = picture_h;
        return false;
    }
    bool whole = draw_whole.exchange(false);
    // The window's new size, read below, then gives the stage, the placement
    // and the factor, and the picture is drawn again whole.
    const bool monitor_moved = monitors_changed.exchange(false);
    const bool rescaled = dpi_changed.exchange(false);
    if (covering && monitor_moved)
        cover_monitor();
    else if (!covering && rescaled && !IsZoomed(window) && !IsIconic(window))
        show_at_desktop_scale();
    hold_size();
    RECT r;
    // A minimised window keeps the size it had.
    if (!IsIconic(window) && GetClientRect(window, &r) &&
        (r.right != window_w || r.bottom != window_h)) {
        window_w = r.right;
        window_h = r.bottom;
        whole = true;
    }
    *w = window_w;
    *h = window_h;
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
        const RECT all{0, 0, window_w, window_h};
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
        draw_whole = true;
}
