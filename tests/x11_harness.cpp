#include "x11_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

static constexpr int win_w = 640;
static constexpr int win_h = 480;
static constexpr int disc_r = 20;  // hands and balls alike

// Read one line from fd, giving up after the timeout.
static std::string read_line(int fd, Millis timeout)
{
    std::string line;
    const auto end = Clock::now() + timeout;
    char c;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        if (read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

// In a child: its output would only clutter the test's.
static void silence_output()
{
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
}

// args as execv takes them, ending in a null pointer; they point into args.
static std::vector<char *> exec_args(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Fork with a pipe from the child: fds[1] in the child, fds[0] in the parent.
static pid_t fork_with_pipe(int fds[2])
{
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    close(fds[pid == 0 ? 0 : 1]);
    return pid;
}

XServer::XServer(const std::string &screen) : XServer(std::vector<std::string>{screen}) {}

XServer::XServer(const std::vector<std::string> &screens)
{
    std::vector<std::string> command = {"Xvfb", "-nolisten", "tcp", "-noreset"};
    for (size_t i = 0; i < screens.size(); i++)
        command.insert(command.end(), {"-screen", std::to_string(i), screens[i]});
    start(command, static_cast<int>(screens.size()) - 1);
}

XServer::XServer(Resizable)
{
    if (geteuid() != 0)
        throw std::runtime_error("Xorg with the dummy driver needs root here, as in CI");
    char dir[] = "/tmp/juggle-xorg-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp failed");
    log_dir_ = dir;
    // Sharing the console's terminal: a test must never switch it.
    start({"Xorg", "-config", JUGGLE_XORG_CONFIG, "-logfile", log_dir_ + "/Xorg.log",
           "-noreset", "-nolisten", "tcp", "-sharevts", "-novtswitch"},
          0);
}

void XServer::start(std::vector<std::string> command, int screen)
{
    int fds[2];
    pid_ = fork_with_pipe(fds);
    if (pid_ == 0) {
        silence_output();
        command.insert(command.end(), {"-displayfd", std::to_string(fds[1])});
        std::vector<char *> argv = exec_args(command);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::string number = read_line(fds[0], Millis(10000));
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error(command[0] + " did not start" +
                                 (log_dir_.empty() ? "" : "; its log: " + log_dir_));
    name_ = ":" + number + "." + std::to_string(screen);
    dpy_ = XOpenDisplay(name_.c_str());
    if (!dpy_)
        throw std::runtime_error("cannot open " + name_);
}

XServer::~XServer()
{
    kill_now();
}

void XServer::kill_now()
{
    // Our own connection first: Xlib exits the process on a dead one.
    if (dpy_)
        XCloseDisplay(dpy_);
    dpy_ = nullptr;
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::error_code ignored;
    if (!log_dir_.empty())
        std::filesystem::remove_all(log_dir_, ignored);
}

Size root_size(Display *dpy)
{
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &w, &h, &border, &depth);
    return {static_cast<int>(w), static_cast<int>(h)};
}

bool set_screen_size(Display *dpy, int w, int h)
{
    const Window root = DefaultRootWindow(dpy);
    XRRScreenConfiguration *config = XRRGetScreenInfo(dpy, root);
    if (!config)
        return false;
    int n = 0;
    XRRScreenSize *sizes = XRRConfigSizes(config, &n);
    int index = -1;
    for (int i = 0; i < n && index < 0; i++)
        if (sizes[i].width == w && sizes[i].height == h)
            index = i;
    const bool asked = index >= 0 && XRRSetScreenConfig(dpy, config, root, index, RR_Rotate_0,
                                                        CurrentTime) == Success;
    XRRFreeScreenConfigInfo(config);
    return asked && wait_until(Millis(5000), [&] {
               const Size now = root_size(dpy);
               return now.w == w && now.h == h;
           });
}

// For requests on windows that may vanish meanwhile (Xlib's default
// handler would end the test process): X errors are ignored while it lives.
class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display *dpy) : dpy_(dpy)
    {
        XSync(dpy_, False);
        before_ = XSetErrorHandler(ignore);
    }
    ~IgnoreXErrors()
    {
        XSync(dpy_, False);
        XSetErrorHandler(before_);
    }
    IgnoreXErrors(const IgnoreXErrors &) = delete;
    IgnoreXErrors &operator=(const IgnoreXErrors &) = delete;

private:
    static int ignore(Display *, XErrorEvent *) { return 0; }
    Display *dpy_;
    XErrorHandler before_;
};

// The one window a window manager names as its own in a root property.
static Window wm_check_window(Display *dpy, Window w)
{
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(dpy, w, check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        if (n == 1)
            found = *reinterpret_cast<Window *>(data);
        XFree(data);
    }
    return found;
}

// The manager names its check window early in its start-up, and a window
// mapped before that start-up ends is never managed; its last step gives
// the check window the focus, as nothing else has it yet. The check window
// may vanish between the reads if the manager died: ignore that error.
static bool wm_is_managing(Display *dpy)
{
    IgnoreXErrors guard(dpy);
    const Window w = wm_check_window(dpy, DefaultRootWindow(dpy));
    return w && wm_check_window(dpy, w) == w && has_focus(dpy, w);
}

// Whether the manager has framed w and shown it: it handles map requests.
static bool framed_and_shown(Display *dpy, Window w)
{
    IgnoreXErrors guard(dpy);
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n))
        return false;
    if (kids)
        XFree(kids);
    XWindowAttributes a;
    return parent != root && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

// Openbox names its check window and takes the focus before it handles other
// clients' map requests, and a window mapped in between can stay unmapped for
// good (seen under load: the game then waits for its window forever). It is
// ready once it frames a window of ours; one mapped too early is replaced.
static bool frames_new_windows(Display *dpy, Millis timeout)
{
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        OtherWindow probe(dpy, 1);
        if (wait_until(
                Millis(1000), [&] { return framed_and_shown(dpy, probe.id()); }, Millis(10)))
            return true;
    }
    return false;
}

// twm places a new window where the pointer is clicked, and i3 without a
// configuration asks for one: settings that let each run alone.
static void write_settings(const std::string &home, Manager manager)
{
    const std::string path = home + (manager == Manager::twm ? "/.twmrc" : "/i3.config");
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    if (manager == Manager::twm)
        std::fputs("RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n", f);
    else
        std::fputs("# i3 config file (v4)\nfont pango:monospace 8\n", f);
    std::fclose(f);
}

WindowManager::WindowManager(const XServer &server, Manager manager)
{
    char home[] = "/tmp/juggle-wm-XXXXXX";
    if (!mkdtemp(home))
        throw std::runtime_error("mkdtemp failed");
    home_ = home;
    if (manager != Manager::openbox)
        write_settings(home_, manager);
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        silence_output();
        // Its log and any settings it writes stay in the private home; it
        // reads the system's default settings, as a new user's desktop does.
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            setenv(var, home, 1);
        setenv("DISPLAY", server.name().c_str(), 1);
        if (manager == Manager::twm)
            execlp("twm", "twm", static_cast<char *>(nullptr));
        else if (manager == Manager::i3)
            execlp("i3", "i3", "-c", (std::string(home) + "/i3.config").c_str(),
                   static_cast<char *>(nullptr));
        else
            execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
        _exit(127);
    }
    const auto end = Clock::now() + Millis(10000);
    // twm names no check window, and i3 gives it no focus: a window framed
    // tells of them.
    while (manager == Manager::openbox && !wm_is_managing(server.display())) {
        if (Clock::now() >= end || waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("openbox did not take the screen");
        }
        std::this_thread::sleep_for(Millis(10));
    }
    if (!frames_new_windows(server.display(), Millis(10000)))
        throw std::runtime_error("the window manager framed no window");
}

void WindowManager::stop(int signal)
{
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

WindowManager::~WindowManager()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

GameProcess::GameProcess(const char *display, std::initializer_list<int> ignored)
    : GameProcess(display, {JUGGLE_BINARY}, ignored)
{
}

GameProcess::GameProcess(const char *display, const std::vector<std::string> &command,
                         std::initializer_list<int> ignored)
{
    std::vector<std::string> args = command;
    std::vector<char *> argv = exec_args(args);
    int fds[2];
    pid_ = fork_with_pipe(fds);
    if (pid_ == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction start = {};
        sigemptyset(&start.sa_mask);
        // SIGKILL, SIGSTOP and the numbers the C library keeps for itself
        // refuse the change: harmless.
        for (int sig = 1; sig < NSIG; sig++) {
            start.sa_handler = SIG_DFL;
            for (int i : ignored)
                if (i == sig)
                    start.sa_handler = SIG_IGN;
            sigaction(sig, &start, nullptr);
        }
        dup2(fds[1], STDERR_FILENO);
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    err_fd_ = fds[0];
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

GameProcess::~GameProcess()
{
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(err_fd_);
}

std::optional<int> GameProcess::wait_exit(Millis timeout)
{
    const auto end = Clock::now() + timeout;
    while (!status_) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        else if (Clock::now() >= end)
            break;
        else
            std::this_thread::sleep_for(Millis(2));
    }
    return status_;
}

std::string GameProcess::error_text()
{
    char buf[512];
    ssize_t n;
    while ((n = read(err_fd_, buf, sizeof buf)) > 0)
        err_.append(buf, static_cast<size_t>(n));
    return err_;
}

bool Shot::has(std::uint32_t rgb) const
{
    for (std::uint32_t p : px)
        if (p == rgb)
            return true;
    return false;
}

std::optional<Point> Shot::disc(std::uint32_t rgb, int x0, int y0, int x1, int y1) const
{
    int minx = x1 + 1, maxx = x0 - 1, miny = y1 + 1, maxy = y0 - 1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (at(x, y) == rgb) {
                minx = std::min(minx, x);
                maxx = std::max(maxx, x);
                miny = std::min(miny, y);
                maxy = std::max(maxy, y);
            }
    if (maxx < minx)
        return std::nullopt;
    // A disc at the window's edge is clipped: measure from its other side.
    const int cx = minx > 0 ? minx + disc_r : maxx - disc_r;
    const int cy = miny > 0 ? miny + disc_r : maxy - disc_r;
    if (minx != std::max(cx - disc_r, 0) || maxx != std::min(cx + disc_r, win_w - 1) ||
        miny != std::max(cy - disc_r, 0) || maxy != std::min(cy + disc_r, win_h - 1))
        return std::nullopt;
    // A capture can fall between the X updates of one frame and mix an old
    // and a new disc; a circle's rows are sent in mirrored pairs, so a
    // mirror-symmetric shape always has the true centre.
    auto on = [&](int x, int y) {
        return x < 0 || y < 0 || x >= win_w || y >= win_h ? -1 : at(x, y) == rgb;
    };
    for (int dy = 0; dy <= disc_r; dy++)
        for (int dx = 0; dx <= disc_r; dx++) {
            const int mirrors[] = {on(cx + dx, cy + dy), on(cx - dx, cy + dy),
                                   on(cx + dx, cy - dy), on(cx - dx, cy - dy)};
            int seen = -1;
            for (int m : mirrors)
                if (m >= 0) {
                    if (seen >= 0 && m != seen)
                        return std::nullopt;
                    seen = m;
                }
        }
    return Point{cx, cy};
}

bool hands_at(const Shot &s, Point left, Point right)
{
    return s.disc(rgb_grey, 0, 140, 320, 479) == left &&
           s.disc(rgb_grey, 320, 140, 639, 479) == right;
}

// A frame lasts at least the game's 10 ms rest. A capture may show a
// picture a few frames staler than the one before it did (the presenter
// flushes late), so the reach has a few frames to spare.
static constexpr Millis least_frame{10};
static constexpr int stale_frames = 5;

HandTrail::HandTrail(bool left, Point at) : left_(left), at_(at), seen_(Clock::now()) {}

std::optional<Point> HandTrail::see(const Shot &s)
{
    const Clock::time_point now = Clock::now();
    // The halves meet at column 320, which the right hand's disc reaches at
    // its middle limit: the left hand is looked for left of it.
    const std::optional<Point> p =
        left_ ? s.disc(rgb_grey, 0, 140, 319, 479) : s.disc(rgb_grey, 320, 140, 639, 479);
    if (!p)
        return std::nullopt;
    const int min_x = left_ ? left_min_x : right_min_x,
              max_x = left_ ? left_max_x : right_max_x;
    const int reach = hand_step * static_cast<int>((now - seen_) / least_frame + stale_frames);
    if (p->x < min_x || p->x > max_x || p->y < hand_min_y || p->y > hand_max_y ||
        std::abs(p->x - at_.x) > reach || std::abs(p->y - at_.y) > reach)
        return std::nullopt;
    at_ = *p;
    seen_ = now;
    return p;
}

int flight_frame(Point c)
{
    // Free until frame 72, when it meets the right hand at its start place.
    for (int n = 0; n < 72; n++) {
        double x = 320 + 1.5 * n, y = 100 + 0.05 * n * (n + 1);
        if (static_cast<int>(x - 20) == c.x && std::abs(static_cast<int>(y - 20) - c.y) <= 1)
            return n;
    }
    return -1;
}

// A viewable window of this resource name at or below w: a child of the
// root on a bare server, deeper inside its frame under a window manager.
static Window find_by_name(Display *dpy, Window w, const char *name)
{
    XClassHint hint{};
    XWindowAttributes a;
    Window found = 0;
    if (XGetClassHint(dpy, w, &hint)) {
        if (std::strcmp(hint.res_name, name) == 0 && XGetWindowAttributes(dpy, w, &a) &&
            a.map_state == IsViewable)
            found = w;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    Window root_ret, parent, *kids = nullptr;
    unsigned n = 0;
    if (!found && XQueryTree(dpy, w, &root_ret, &parent, &kids, &n))
        for (unsigned i = 0; i < n && !found; i++)
            found = find_by_name(dpy, kids[i], name);
    if (kids)
        XFree(kids);
    return found;
}

bool GameWindow::find(Millis timeout)
{
    // A game's windows come and go while it starts, Wine's above all.
    IgnoreXErrors guard(dpy_);
    if (!wait_until(
            timeout,
            [&] {
                win_ = find_by_name(dpy_, DefaultRootWindow(dpy_), name_.c_str());
                return win_ != 0;
            },
            Millis(10)))
        return false;
    // No window manager: keys go to the window under the pointer.
    move_pointer(dpy_, win_, win_w / 2, win_h / 2);
    return true;
}

bool GameWindow::gone(Millis timeout) const
{
    IgnoreXErrors guard(dpy_);
    return wait_until(
        timeout,
        [&] {
            XWindowAttributes a;
            return !XGetWindowAttributes(dpy_, win_, &a);
        },
        Millis(2));
}

Shot GameWindow::shot() const
{
    return shot(0, 0, win_w - 1, win_h - 1);
}

namespace {

// One colour channel of an image's pixels: where its mask puts it, and how
// wide it is.
struct Channel {
    int shift = 0, bits = 0;
    explicit Channel(unsigned long mask)
    {
        while (mask != 0 && (mask >> shift & 1) == 0)
            shift++;
        while (mask >> (shift + bits) & 1)
            bits++;
    }
    // The channel's top 8 bits, or its bits repeated up to 8.
    std::uint32_t eight(unsigned long pixel) const
    {
        if (bits == 0)
            return 0;
        const std::uint32_t v = static_cast<std::uint32_t>(pixel >> shift) & ((1u << bits) - 1);
        if (bits >= 8)
            return v >> (bits - 8);
        std::uint32_t out = 0;
        int filled = 0;
        for (; filled < 8; filled += bits)
            out = out << bits | v;
        return out >> (filled - 8);
    }
};

// An image's pixels as 0xRRGGBB, whatever the depth of the screen (24 or
// 30 bits, or 16).
struct ToRgb {
    Channel r, g, b;
    explicit ToRgb(const XImage *img) : r(img->red_mask), g(img->green_mask), b(img->blue_mask)
    {
    }
    std::uint32_t operator()(unsigned long p) const
    {
        return r.eight(p) << 16 | g.eight(p) << 8 | b.eight(p);
    }
};

}  // namespace

Shot GameWindow::shot(int x0, int y0, int x1, int y1) const
{
    Shot s{x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
    s.px.assign(static_cast<size_t>(s.box_w) * s.box_h, rgb_black);
    XImage *img = XGetImage(dpy_, win_, x0, y0, static_cast<unsigned>(s.box_w),
                            static_cast<unsigned>(s.box_h), AllPlanes, ZPixmap);
    if (!img)
        return s;
    const ToRgb rgb(img);
    for (int y = 0; y < s.box_h; y++)
        for (int x = 0; x < s.box_w; x++)
            s.px[static_cast<size_t>(y) * s.box_w + x] = rgb(XGetPixel(img, x, y));
    XDestroyImage(img);
    return s;
}

void GameWindow::press(std::initializer_list<KeySym> keys) const
{
    for (KeySym k : keys)
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), True, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::release(std::initializer_list<KeySym> keys) const
{
    for (KeySym k : keys)
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), False, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::press_code(KeyCode code) const
{
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::release_code(KeyCode code) const
{
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::hold(std::initializer_list<KeySym> keys, Millis time) const
{
    // The game reads X events every 10 ms: a shorter press can be missed.
    press(keys);
    std::this_thread::sleep_for(time);
    release(keys);
}

KeyCode key_at(Display *dpy, const char *place)
{
    KeyCode found = 0;
    XkbDescPtr xkb = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    if (!xkb)
        return found;
    if (XkbGetNames(dpy, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys)
        for (int code = xkb->min_key_code; code <= xkb->max_key_code && !found; code++)
            // Names are four characters with no terminator.
            if (std::strncmp(xkb->names->keys[code].name, place, XkbKeyNameLength) == 0)
                found = static_cast<KeyCode>(code);
    XkbFreeKeyboard(xkb, 0, True);
    return found;
}

bool set_layout(const XServer &server, const std::vector<std::string> &args)
{
    std::vector<std::string> command = {"setxkbmap", "-display", server.name()};
    command.insert(command.end(), args.begin(), args.end());
    return run_on(server, command);
}

bool run_on(const XServer &server, const std::vector<std::string> &command)
{
    std::vector<std::string> args = command;
    std::vector<char *> argv = exec_args(args);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        silence_output();
        setenv("DISPLAY", server.name().c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A client message about window w, of this type with these two values.
static void send_about(Display *dpy, Window to, long mask, Window w, const char *type, long l0,
                       long l1)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, type, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    XSendEvent(dpy, to, False, mask, &ev);
    XSync(dpy, False);
}

void GameWindow::request_close() const
{
    send_about(dpy_, win_, NoEventMask, win_, "WM_PROTOCOLS",
               static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False)), CurrentTime);
}

void GameWindow::request_close_from_manager() const
{
    // Source 2: from a pager or taskbar, which the manager obeys.
    send_about(dpy_, DefaultRootWindow(dpy_), SubstructureRedirectMask | SubstructureNotifyMask,
               win_, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

// The pixels of a w x h drawable as 0xRRGGBB values, row by row; empty if
// they cannot be read.
static std::vector<std::uint32_t> drawable_pixels(Display *dpy, Drawable d, int w, int h)
{
    std::vector<std::uint32_t> px;
    IgnoreXErrors guard(dpy);
    XImage *img = XGetImage(dpy, d, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    if (!img)
        return px;
    px.resize(static_cast<size_t>(w) * h);
    const ToRgb rgb(img);
    // Read straight from the image where it has whole 32-bit pixels: a
    // 4K screen is eight million of them.
    for (int y = 0; y < h; y++) {
        const char *row = img->data + static_cast<size_t>(y) * img->bytes_per_line;
        for (int x = 0; x < w; x++) {
            std::uint32_t p;
            if (img->bits_per_pixel == 32)
                std::memcpy(&p, row + 4 * x, sizeof p);
            else
                p = static_cast<std::uint32_t>(XGetPixel(img, x, y));
            px[static_cast<size_t>(y) * w + x] = rgb(p);
        }
    }
    XDestroyImage(img);
    return px;
}

std::vector<std::uint32_t> screen_pixels(Display *dpy)
{
    const Size s = root_size(dpy);
    return drawable_pixels(dpy, DefaultRootWindow(dpy), s.w, s.h);
}

Size window_size(Display *dpy, Window w)
{
    IgnoreXErrors guard(dpy);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a))
        return {0, 0};
    return {a.width, a.height};
}

std::vector<std::uint32_t> window_pixels(Display *dpy, Window w, Size *size)
{
    *size = window_size(dpy, w);
    return drawable_pixels(dpy, w, size->w, size->h);
}

Shot picture_at_scale(const std::vector<std::uint32_t> &px, int w, int h, int scale)
{
    const int pw = win_w * scale, ph = win_h * scale;
    const int x0 = (w - pw) / 2, y0 = (h - ph) / 2;
    Shot none, s{0, 0, win_w, win_h, {}};
    if (w <= 0 || h <= 0 || px.size() != static_cast<size_t>(w) * h)
        return none;
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool inside = x >= x0 && y >= y0 && x < x0 + pw && y < y0 + ph;
            if (!inside && at(x, y) != rgb_black)
                return none;
        }
    s.px.assign(static_cast<size_t>(win_w) * win_h, rgb_black);
    for (int y = 0; y < win_h; y++)
        for (int x = 0; x < win_w; x++) {
            const int left = x0 + x * scale, top = y0 + y * scale;
            if (left < 0 || top < 0 || left + scale > w || top + scale > h)
                continue;
            const std::uint32_t p = at(left, top);
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++)
                    if (at(left + dx, top + dy) != p)
                        return none;
            s.px[static_cast<size_t>(y) * win_w + x] = p;
        }
    return s;
}

Shot window_picture_at(const GameWindow &w, int scale)
{
    Size size{};
    const std::vector<std::uint32_t> px = window_pixels(w.display(), w.id(), &size);
    return picture_at_scale(px, size.w, size.h, scale);
}

void set_resources(Display *dpy, const std::string &text)
{
    XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(text.data()),
                    static_cast<int>(text.size()));
    XSync(dpy, False);
}

Rect frame_rect(Display *dpy, Window w)
{
    IgnoreXErrors guard(dpy);
    for (;;) {
        Window root, parent, *kids = nullptr;
        unsigned n;
        if (!XQueryTree(dpy, w, &root, &parent, &kids, &n))
            return {};
        if (kids)
            XFree(kids);
        if (parent == root)
            break;
        w = parent;
    }
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth))
        return {};
    const int edge = 2 * static_cast<int>(border);
    return {x, y, static_cast<int>(width) + edge, static_cast<int>(height) + edge};
}

void move_pointer(Display *dpy, Window w, int x, int y)
{
    int rx, ry;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    // XTEST's motion stays on the pointer's screen (Xvfb): on a display of
    // several, bring the pointer to this one first.
    Window root;
    int wx, wy, px, py;
    unsigned mask;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &px, &py, &wx, &wy, &mask))
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, rx, ry);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XSync(dpy, False);
}

void click(Display *dpy, Window w, int x, int y)
{
    move_pointer(dpy, w, x, y);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
}

bool has_focus(Display *dpy, Window w)
{
    Window focus;
    int revert;
    XGetInputFocus(dpy, &focus, &revert);
    return focus == w;
}

OtherWindow::OtherWindow(Display *dpy, int side) : dpy_(dpy)
{
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, side, side, 0, 0, 0);
    // Asked for in the corner, so that a window manager leaves it there.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.width = hints.height = side;
    XSetWMNormalHints(dpy_, win_, &hints);
    XMapWindow(dpy_, win_);
    XSync(dpy_, False);
}

OtherWindow::~OtherWindow()
{
    XDestroyWindow(dpy_, win_);
    XSync(dpy_, False);
}
