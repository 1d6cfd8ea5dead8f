// A private X server, the real game binary inside it, real key events sent
// through XTEST and the window's real pixels read back.
#ifndef X11_HARNESS_H
#define X11_HARNESS_H

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// The default palette's colours as they come out on a 24-bit X screen.
constexpr std::uint32_t rgb_black = 0x000000;
constexpr std::uint32_t rgb_green = 0x00AA00;   // palette 2
constexpr std::uint32_t rgb_grey = 0xAAAAAA;    // palette 7, the hands
constexpr std::uint32_t rgb_yellow = 0xFFFF55;  // palette 14

// A private X server on a display number it picks itself, so tests can run
// side by side: Xvfb, or Xorg with its dummy video driver where a test
// changes the screen's size.
class XServer {
public:
    // screen: Xvfb's WIDTHxHEIGHTxDEPTH.
    explicit XServer(const std::string &screen = "800x600x24");
    // Xvfb with several screens; the display named, and its connection,
    // are the last screen's.
    explicit XServer(const std::vector<std::string> &screens);
    // Xorg with the dummy video driver (root only), one screen of
    // 1920x1080 whose size set_screen_size changes, as a real screen's
    // mode changes.
    struct Resizable {};
    explicit XServer(Resizable);
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const std::string &name() const { return name_; }
    Display *display() const { return dpy_; }
    // Kill the server at once, as a crash would.
    void kill_now();

private:
    // Start the server's command line, which has "-displayfd" last, and
    // connect to the display it names, at this screen.
    void start(std::vector<std::string> command, int screen);

    pid_t pid_ = -1;
    std::string name_;
    Display *dpy_ = nullptr;
    std::string log_dir_;  // Xorg's log, kept only while it runs
};

// Change the size of the screen of dpy's default screen as `xrandr -s WxH`
// does; true once its root window has that size.
bool set_screen_size(Display *dpy, int w, int h);

// The size of the screen now, read from its root window: Xlib's cached
// DisplayWidth does not follow a change of mode.
struct Size {
    int w, h;
};
Size root_size(Display *dpy);

// The window managers the tests run the game under: openbox, which knows
// the desktop's hints (full screen, maximise, work area); twm, which frames
// windows and knows none of them; i3, which tiles every window it can.
enum class Manager { openbox, twm, i3 };

// A window manager managing a server, as a player's desktop would, with a
// private home for its settings and log; stopped at the end.
class WindowManager {
public:
    explicit WindowManager(const XServer &server, Manager manager = Manager::openbox);
    ~WindowManager();
    // End it with this signal and wait until it has gone, as a desktop's
    // manager that crashes or is replaced.
    void stop(int signal);
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

private:
    pid_t pid_ = -1;
    std::string home_;
};

// The built game as a child process; killed if still running at the end.
class GameProcess {
public:
    // display: the DISPLAY to give it, or nullptr to start it with none.
    // ignored: signals it starts with ignored, as a shell leaves them for a
    // background job; every other signal starts with its default action and
    // unblocked, whatever the test runner itself was given.
    explicit GameProcess(const char *display, std::initializer_list<int> ignored = {});
    // The same for another command line, such as the Windows build under Wine.
    GameProcess(const char *display, const std::vector<std::string> &command,
                std::initializer_list<int> ignored = {});
    ~GameProcess();
    GameProcess(const GameProcess &) = delete;
    GameProcess &operator=(const GameProcess &) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once the game has ended within the timeout.
    std::optional<int> wait_exit(Millis timeout);
    // What the game wrote on standard error (complete once it has ended).
    std::string error_text();

private:
    pid_t pid_ = -1;
    int err_fd_ = -1;
    std::string err_;
    std::optional<int> status_;
};

struct Point {
    int x, y;
    bool operator==(const Point &o) const { return x == o.x && y == o.y; }
};

// Where the hands are drawn before any key is pressed.
constexpr Point left_start{180, 380}, right_start{420, 380};
// How far a hand moves in a frame while its key is held, and where the left
// hand's drawn centre may go.
constexpr int hand_step = 3;
constexpr int left_min_x = 20, left_max_x = 300, hand_min_y = 180, hand_max_y = 460;
constexpr int right_min_x = 340, right_max_x = 620;

// One capture of a box of a 640x480 window as 0xRRGGBB values, black around
// the box.
struct Shot {
    int box_x = 0, box_y = 0, box_w = 0, box_h = 0;
    std::vector<std::uint32_t> px;  // the box's rows, top to bottom
    std::uint32_t at(int x, int y) const
    {
        if (x < box_x || y < box_y || x >= box_x + box_w || y >= box_y + box_h)
            return rgb_black;
        return px[static_cast<size_t>(y - box_y) * box_w + static_cast<size_t>(x - box_x)];
    }
    bool has(std::uint32_t rgb) const;
    // Drawn centre of a whole radius-20 disc of this colour inside the box.
    std::optional<Point> disc(std::uint32_t rgb, int x0 = 0, int y0 = 0, int x1 = 639,
                              int y1 = 479) const;
};

// True when both hands show whole, at these drawn centres.
bool hands_at(const Shot &s, Point left, Point right);

// One hand followed from capture to capture. A ball can be drawn in the
// hands' grey at their size, and show where the hand is hidden (under
// another ball, or erased in a capture that falls within a frame): a grey
// disc in a hand's half is that hand only inside its area and no farther
// from where it was last seen than its steps since then can take it.
class HandTrail {
public:
    // The left or the right hand, known to be at `at` now.
    HandTrail(bool left, Point at);
    // The hand in a capture just taken, if it shows whole within its reach;
    // the next capture's reach is then counted from here.
    std::optional<Point> see(const Shot &s);
    // Where it was last seen.
    Point at() const { return at_; }

private:
    bool left_;
    Point at_;
    Clock::time_point seen_;
};

// Both hands followed, from their start places (made before any key moves
// them).
struct BothHands {
    HandTrail left{true, left_start}, right{false, right_start};
};

// Ball 0's flight frame for a drawn centre on its free path, or -1.
int flight_frame(Point c);

// The game's window on a server, found by its class (inside its frame when a
// window manager has one), with the pointer put inside it so that key events
// reach it without a window manager.
class GameWindow {
public:
    // name: the window's WM_CLASS name; Wine names a window after its exe.
    explicit GameWindow(Display *dpy, std::string name = JUGGLE_WINDOW_CLASS)
        : dpy_(dpy), name_(std::move(name))
    {
    }
    bool find(Millis timeout);
    // True once the window found is no longer there.
    bool gone(Millis timeout) const;
    Window id() const { return win_; }
    Display *display() const { return dpy_; }
    Shot shot() const;
    // Only the box from (x0, y0) to (x1, y1), black around it: a small
    // capture comes back sooner and keeps the X server busy for less.
    Shot shot(int x0, int y0, int x1, int y1) const;
    void press(std::initializer_list<KeySym> keys) const;
    void release(std::initializer_list<KeySym> keys) const;
    // The key with this keycode, wherever the layout puts which label.
    void press_code(KeyCode code) const;
    void release_code(KeyCode code) const;
    void hold(std::initializer_list<KeySym> keys, Millis time) const;
    // Ask the window to close, as a window manager does for its close button.
    void request_close() const;
    // Ask the window manager to close the window, as a taskbar does.
    void request_close_from_manager() const;

private:
    Display *dpy_;
    std::string name_;
    Window win_ = 0;
};

// The keycode of the key at this XKB place (AD02: where W is on a US
// keyboard), or 0 if the server names no key so.
KeyCode key_at(Display *dpy, const char *place);

// Run a program on the server (DISPLAY set to it) and wait for it; true if
// it ended with status 0.
bool run_on(const XServer &server, const std::vector<std::string> &command);

// Give the server a keyboard layout with setxkbmap's arguments ("-layout",
// "fr"); true if setxkbmap says it did.
bool set_layout(const XServer &server, const std::vector<std::string> &args);

// The whole screen as 0xRRGGBB values, row by row; empty if it cannot be
// read.
std::vector<std::uint32_t> screen_pixels(Display *dpy);

// The inside of window w as 0xRRGGBB values, row by row, and its size;
// empty if it cannot be read (off the screen in part, say).
std::vector<std::uint32_t> window_pixels(Display *dpy, Window w, Size *size);

// The game's 640x480 picture in w x h pixels where it is shown at this
// scale: every game pixel a scale x scale square, centred, black around
// (the picture cut at the edges where it is larger). An empty capture if
// the pixels show anything else; black where the picture was cut off.
Shot picture_at_scale(const std::vector<std::uint32_t> &px, int w, int h, int scale);

// The game's picture in its window's inside at this scale, as above.
Shot window_picture_at(const GameWindow &w, int scale);

// Set the server's resource database (the RESOURCE_MANAGER property), as
// `xrdb` does; the game reads it when it starts.
void set_resources(Display *dpy, const std::string &text);

// The outer rectangle of the frame round w (of w itself with none).
struct Rect {
    int x, y, w, h;
    bool operator==(const Rect &o) const
    {
        return x == o.x && y == o.y && w == o.w && h == o.h;
    }
};
Rect frame_rect(Display *dpy, Window w);

// The inside size of w now.
Size window_size(Display *dpy, Window w);

// Put the pointer at (x, y) inside window w.
void move_pointer(Display *dpy, Window w, int x, int y);

// Press and release the first pointer button at (x, y) inside window w
// (negative values reach into its frame).
void click(Display *dpy, Window w, int x, int y);

// True while window w has the keyboard focus.
bool has_focus(Display *dpy, Window w);

// A small window of another client in the top left corner, clear of the
// game's, to take the keyboard focus from it.
class OtherWindow {
public:
    OtherWindow(Display *dpy, int side);
    ~OtherWindow();
    OtherWindow(const OtherWindow &) = delete;
    OtherWindow &operator=(const OtherWindow &) = delete;
    Window id() const { return win_; }

private:
    Display *dpy_;
    Window win_;
};

// Ask pred until it holds, pause apart; false if the timeout passes first.
template <class Pred>
bool wait_until(Millis timeout, Pred pred, Millis pause = Millis(5))
{
    const auto end = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

// Take captures until pred holds for one; false if the timeout passes first.
// pause: time left to the X server between captures.
template <class Pred>
bool wait_for_shot(const GameWindow &w, Millis timeout, Pred pred, Millis pause = Millis(0))
{
    return wait_until(
        timeout, [&] { return pred(w.shot()); }, pause);
}

#endif
