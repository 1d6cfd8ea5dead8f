// Key press to pixels on real X servers: presses of the key at the place of
// A or D at random moments, each timed from its XTEST event to the first
// capture of the window that shows the left hand moved. Several programs
// (builds of the game, a bare Allegro window) run side by side, each on its
// own Xvfb, and take turns in blocks of presses, so that drift of the
// machine falls on all alike.
//
// usage: latency_bench [-n PRESSES] [-p POLL_PAUSE_US] [-h MIN_HOLD_MS]
//                      [[-f | -2] [LABEL=]COMMAND]...
// -f: the next program runs on a 1920x1080 screen and is switched to full
// screen with F11 first; its picture is read there, twice as large.
// -2: the next program runs on a 1920x1080 screen whose desktop asks for
// twice the size (Xft.dpi 192); its picture is read in its 1280x960 window.
// A COMMAND is split at spaces; a program whose last word ends in .exe runs
// under Wine, which names its window after the exe. Under Wine, polls back
// to back starve the program of the X server, and a short press can be lost:
// give it a pause between polls and a longer hold.
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "x11_harness.h"

using namespace std::chrono_literals;

static constexpr int hand_radius = 20;
// Where to look for the left hand: its half, and its reach past the middle.
static constexpr int search_x1 = left_max_x + hand_radius + hand_step, search_y0 = 140;
// Room for a press to move the hand without reaching a limit.
static constexpr int press_room = 8 * hand_step;
static constexpr int presses_per_block = 10;
// Random pauses between presses, longer than a frame, put each press at a
// random moment of the frame.
static constexpr auto min_pause = 20ms, max_pause = 45ms;
static constexpr auto give_up = 2s;
static constexpr auto start_timeout = 60s;
// Time for the hand to come to rest after a release.
static constexpr auto settle = 100ms;
static constexpr int sweep_frames = 40;
// Full screen on a 1920x1080 screen shows the 640x480 picture twice as
// large, centred.
static constexpr char full_screen_size[] = "1920x1080x24";
static constexpr int full_scale = 2, full_x = 320, full_y = 60;
static constexpr char double_size_resources[] = "Xft.dpi:\t192\n";

using Ms = std::chrono::duration<double, std::milli>;

struct Options {
    int presses = 100;
    std::chrono::microseconds poll_pause{0};
    std::chrono::milliseconds min_hold{0};
};

struct Contestant {
    std::string label;
    std::vector<std::string> command;
    std::string window_class;
    bool full_screen = false;
    bool double_size = false;  // the window at the desktop's scale of 2
    std::unique_ptr<XServer> server;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<GameWindow> window;
    Point hand{};
    std::vector<double> latency_ms;
    std::vector<double> period_ms;
    int lost = 0;
};

// LABEL=COMMAND, split at spaces; the label defaults to the program's name.
static Contestant parse(const std::string &arg)
{
    Contestant c;
    std::string words = arg;
    const size_t eq = arg.find('=');
    if (eq != std::string::npos && arg.find(' ') > eq) {
        c.label = arg.substr(0, eq);
        words = arg.substr(eq + 1);
    }
    std::istringstream in(words);
    for (std::string w; in >> w;)
        c.command.push_back(w);
    const std::string &program = c.command.back();
    const std::string name = program.substr(program.find_last_of('/') + 1);
    if (c.label.empty())
        c.label = name;
    const bool exe = name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
    c.window_class = exe ? name : JUGGLE_WINDOW_CLASS;
    return c;
}

// A box of the game's picture as the program shows it now: in its window,
// or in full screen one pixel of each scaled square.
static Shot view(const Contestant &c, int x0, int y0, int x1, int y1)
{
    if (!c.full_screen && !c.double_size)
        return c.window->shot(x0, y0, x1, y1);
    // The double-size window shows the picture from its own corner.
    const int ox = c.full_screen ? full_x : 0, oy = c.full_screen ? full_y : 0;
    const auto at = [](int v, int origin) { return origin + v * full_scale; };
    const Shot big = c.window->shot(at(x0, ox), at(y0, oy), at(x1, ox), at(y1, oy));
    Shot s{x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            s.px.push_back(big.at(at(x, ox), at(y, oy)));
    return s;
}

// The left hand's drawn centre, once a whole capture shows it.
static std::optional<Point> left_hand(const Contestant &c, std::chrono::milliseconds timeout)
{
    std::optional<Point> p;
    wait_until(timeout, [&] {
        p = view(c, 0, search_y0, search_x1, 479).disc(rgb_grey, 0, search_y0, search_x1, 479);
        return p.has_value();
    });
    return p;
}

// The centre of the hand's disc on its row in this capture, if the row shows
// it whole: a capture in the middle of a frame can show it erased, and a
// ball crossing the row spoils it.
static std::optional<int> hand_on_row(const Shot &row, int y)
{
    int left = -1, right = -1;
    for (int x = row.box_x; x < row.box_x + row.box_w; x++)
        if (row.at(x, y) == rgb_grey) {
            if (left < 0)
                left = x;
            right = x;
        }
    if (left < 0 || right - left != 2 * hand_radius)
        return std::nullopt;
    return left + hand_radius;
}

// The key at the place of A or D on a US keyboard.
static KeyCode steer_key(Display *dpy, int dir)
{
    return key_at(dpy, dir > 0 ? "AC03" : "AC01");
}

// True once the window covers the screen: captures of the full screen's
// place fail until then.
static bool covers_screen(const GameWindow &w)
{
    Display *dpy = w.display();
    return wait_until(start_timeout, [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, w.id(), &a) &&
               a.width == DisplayWidth(dpy, DefaultScreen(dpy));
    });
}

// Start the program on its own server and wait for its left hand.
static bool start(Contestant &c)
{
    // Full screen once the game runs: a key before that is lost.
    const bool full_screen = std::exchange(c.full_screen, false);
    c.server = full_screen || c.double_size ? std::make_unique<XServer>(full_screen_size)
                                            : std::make_unique<XServer>();
    if (c.double_size)
        set_resources(c.server->display(), double_size_resources);
    c.game = std::make_unique<GameProcess>(c.server->name().c_str(), c.command);
    c.window = std::make_unique<GameWindow>(c.server->display(), c.window_class);
    if (!c.window->find(start_timeout)) {
        std::fprintf(stderr, "latency_bench: %s showed no window\n", c.label.c_str());
        return false;
    }
    if (c.double_size && !wait_until(start_timeout, [&] {
            const Size s = window_size(c.server->display(), c.window->id());
            return s.w == 2 * 640 && s.h == 2 * 480;
        })) {
        std::fprintf(stderr, "latency_bench: %s did not double its window\n", c.label.c_str());
        return false;
    }
    for (bool done = false; !done; done = !full_screen || c.full_screen) {
        std::optional<Point> p = left_hand(c, start_timeout);
        if (!p) {
            std::fprintf(stderr, "latency_bench: %s shows no hand\n", c.label.c_str());
            return false;
        }
        c.hand = *p;
        if (full_screen && !c.full_screen) {
            c.window->hold({XK_F11}, settle);
            if (!covers_screen(*c.window)) {
                std::fprintf(stderr, "latency_bench: %s did not go full screen\n",
                             c.label.c_str());
                return false;
            }
            c.full_screen = true;
        }
    }
    return true;
}

// Which way the next press goes: alternating, and away from a limit.
static int next_direction(const Contestant &c, int last)
{
    if (c.hand.x + press_room > left_max_x)
        return -1;
    if (c.hand.x - press_room < left_min_x)
        return 1;
    return -last;
}

// Let the hand come to rest and note where.
static void settle_hand(Contestant &c)
{
    std::this_thread::sleep_for(settle);
    if (std::optional<Point> p = left_hand(c, give_up))
        c.hand = *p;
}

// Press at a random moment, time the first picture with the hand moved,
// release and let the hand come to rest.
static void press_once(Contestant &c, int dir, const Options &o, std::mt19937 &rng)
{
    const GameWindow &w = *c.window;
    Display *dpy = w.display();
    const KeyCode code = steer_key(dpy, dir);
    std::uniform_int_distribution<long> pause_us(std::chrono::microseconds(min_pause).count(),
                                                 std::chrono::microseconds(max_pause).count());
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));

    const auto t0 = Clock::now();
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XFlush(dpy);
    // The whole row, not only the hand's edges: under Wine the window can
    // show nothing new for several frames and then the hand far away.
    bool seen = false;
    while (!seen && Clock::now() - t0 < give_up) {
        const std::optional<int> x =
            hand_on_row(view(c, 0, c.hand.y, search_x1, c.hand.y), c.hand.y);
        seen = x && (*x - c.hand.x) * dir > 0;
        if (!seen)
            std::this_thread::sleep_for(o.poll_pause);
    }
    const auto t1 = Clock::now();
    std::this_thread::sleep_until(t0 + o.min_hold);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    if (seen)
        c.latency_ms.push_back(Ms(t1 - t0).count());
    else
        c.lost++;
    settle_hand(c);
}

// Hold a key for a sweep of frames and note each step of the hand on the
// screen: the time per frame between steps.
static void sweep(Contestant &c, const Options &o)
{
    const GameWindow &w = *c.window;
    Display *dpy = w.display();
    const int dir = c.hand.x < (left_min_x + left_max_x) / 2 ? 1 : -1;
    const KeyCode code = steer_key(dpy, dir);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XSync(dpy, False);
    int last_x = c.hand.x, frames = 0;
    auto last_t = Clock::now();
    const auto end = last_t + give_up;
    while (frames < sweep_frames && Clock::now() < end) {
        std::this_thread::sleep_for(o.poll_pause);
        const std::optional<int> seen =
            hand_on_row(view(c, 0, c.hand.y, search_x1, c.hand.y), c.hand.y);
        const auto t = Clock::now();
        if (!seen)
            continue;
        const int x = *seen;
        const int steps = (x - last_x) * dir / hand_step;
        if (steps <= 0)
            continue;
        // The first step comes after the key's latency, not a frame.
        if (last_x != c.hand.x)
            for (int i = 0; i < steps; i++)
                c.period_ms.push_back(Ms(t - last_t).count() / steps);
        frames += steps;
        last_x = x;
        last_t = t;
    }
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    settle_hand(c);
}

static double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

static std::string load_average()
{
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    f >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int main(int argc, char **argv)
{
    Options o;
    std::vector<Contestant> all;
    bool next_full_screen = false, next_double_size = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "-n" && has_value)
            o.presses = std::atoi(argv[++i]);
        else if (arg == "-p" && has_value)
            o.poll_pause = std::chrono::microseconds(std::atoi(argv[++i]));
        else if (arg == "-h" && has_value)
            o.min_hold = std::chrono::milliseconds(std::atoi(argv[++i]));
        else if (arg == "-f")
            next_full_screen = true;
        else if (arg == "-2")
            next_double_size = true;
        else {
            all.push_back(parse(arg));
            all.back().full_screen = next_full_screen;
            all.back().double_size = next_double_size;
            next_full_screen = next_double_size = false;
        }
    }
    if (all.empty())
        all.push_back(parse(JUGGLE_BINARY));
    for (Contestant &c : all)
        if (!start(c))
            return EXIT_FAILURE;
    std::printf("load average (1, 5, 15 min) at the start: %s\n", load_average().c_str());

    std::mt19937 rng(std::random_device{}());
    for (Contestant &c : all)
        sweep(c, o);
    int dir = 1;
    for (int done = 0; done < o.presses; done += presses_per_block) {
        for (Contestant &c : all)
            for (int i = 0; i < presses_per_block; i++)
                press_once(c, dir = next_direction(c, dir), o, rng);
        for (Contestant &c : all)
            sweep(c, o);
    }
    std::printf("load average (1, 5, 15 min) at the end:   %s\n\n", load_average().c_str());

    std::printf(
        "key press to pixels (ms), %d presses each at random moments, in blocks of %d\n",
        o.presses, presses_per_block);
    std::printf("%-14s %7s %7s %7s %7s %6s   %-9s %s\n", "", "min", "median", "p90", "max",
                "lost", "period", "limit: median / p90");
    for (const Contestant &c : all) {
        const double period = quantile(c.period_ms, 0.5);
        // A key read once a frame waits up to a frame: half of one on average.
        std::printf("%-14s %7.1f %7.1f %7.1f %7.1f %6d   %6.2f ms %5.1f / %.1f\n",
                    c.label.c_str(), quantile(c.latency_ms, 0), quantile(c.latency_ms, 0.5),
                    quantile(c.latency_ms, 0.9), quantile(c.latency_ms, 1), c.lost, period,
                    period / 2, period * 0.9);
    }
    return EXIT_SUCCESS;
}
