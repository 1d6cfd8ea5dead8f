#include "x11_harness.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

XServer::XServer()
{
    int fds[2];
    pid_ = fork_with_pipe(fds);
    if (pid_ == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string number = read_line(fds[0], Millis(10000));
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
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
}

GameProcess::GameProcess(const char *display)
{
    int fds[2];
    pid_ = fork_with_pipe(fds);
    if (pid_ == 0) {
        dup2(fds[1], STDERR_FILENO);
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        execl(JUGGLE_BINARY, "juggle", static_cast<char *>(nullptr));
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

bool GameWindow::find(Millis timeout)
{
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        Window root_ret, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_ret, &parent, &kids, &n);
        for (unsigned i = 0; i < n && !win_; i++) {
            XClassHint hint{};
            XWindowAttributes a;
            if (XGetClassHint(dpy_, kids[i], &hint)) {
                if (std::strcmp(hint.res_name, "allegro") == 0 &&
                    XGetWindowAttributes(dpy_, kids[i], &a) && a.map_state == IsViewable)
                    win_ = kids[i];
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        if (kids)
            XFree(kids);
        if (win_) {
            // No window manager: keys go to the window under the pointer.
            int rx, ry;
            Window child;
            XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), win_w / 2, win_h / 2,
                                  &rx, &ry, &child);
            XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
            XSync(dpy_, False);
            return true;
        }
        std::this_thread::sleep_for(Millis(10));
    }
    return false;
}

Shot GameWindow::shot() const
{
    Shot s;
    s.px.assign(static_cast<size_t>(win_w) * win_h, rgb_black);
    XImage *img = XGetImage(dpy_, win_, 0, 0, win_w, win_h, AllPlanes, ZPixmap);
    if (!img)
        return s;
    for (int y = 0; y < win_h; y++)
        for (int x = 0; x < win_w; x++)
            s.px[static_cast<size_t>(y) * win_w + x] =
                static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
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

void GameWindow::hold(std::initializer_list<KeySym> keys, Millis time) const
{
    // The game reads X events every 10 ms: a shorter press can be missed.
    press(keys);
    std::this_thread::sleep_for(time);
    release(keys);
}

void GameWindow::request_close() const
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win_;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, win_, False, NoEventMask, &ev);
    XSync(dpy_, False);
}
