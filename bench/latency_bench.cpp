// Key press to pixels on real X servers: presses of the key at the place of
// A or D at random moments, each timed from its XTEST event to the first
// capture of the window that shows the left hand moved. Several programs
// (builds of the game, a bare Allegro window) run side by side, each on its
// own Xvfb, and take turns in blocks of presses, so that drift of the
// machine falls on all alike.
//
// usage: latency_bench [-n PRESSES] [LABEL=]COMMAND...
// A COMMAND is split at spaces; a program whose last word ends in .exe runs
// under Wine, which names its window after the exe.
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
#include <vector>

#include "x11_harness.h"

using namespace std::chrono_literals;

// Where the left hand's drawn centre may go, and its step per frame.
static constexpr int hand_min_x = 20, hand_max_x = 300, hand_step = 3, hand_radius = 20;
// How far either side of the hand's centre each capture of its row reaches:
// the disc and two steps.
static constexpr int row_reach = hand_radius + 2 * hand_step;
static constexpr int presses_per_block = 10;
// Random pauses between presses, longer than a frame, put each press at a
// random moment of the frame.
static constexpr auto min_pause = 20ms, max_pause = 45ms;
static constexpr auto give_up = 2s;
// Time for the hand to come to rest after a release.
static constexpr auto settle = 100ms;
static constexpr int sweep_frames = 40;

using Ms = std::chrono::duration<double, std::milli>;

struct Contestant {
    std::string label;
    std::vector<std::string> command;
    std::string window_class;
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
    c.window_class = exe ? name : "allegro";
    return c;
}

// The left hand's drawn centre, once a whole capture shows it.
static std::optional<Point> left_hand(const GameWindow &w)
{
    std::optional<Point> p;
    wait_until(give_up,
               [&] { return (p = w.shot().disc(rgb_grey, 0, 140, 319, 479)).has_value(); });
    return p;
}

// True once the hand's row in this capture shows it a step or more to the
// side dir (+1 or -1) from centre cx: the leading edge grey and the trailing
// edge black. A ball crossing the row leaves one of them as it was.
static bool moved(const Shot &row, int cx, int cy, int dir)
{
    // The last pixel a step adds, and one the step leaves.
    return row.at(cx + dir * (hand_radius + hand_step - 1), cy) == rgb_grey &&
           row.at(cx - dir * (hand_radius - 1), cy) == rgb_black;
}

// The key at the place of A or D on a US keyboard.
static KeyCode steer_key(Display *dpy, int dir)
{
    return key_at(dpy, dir > 0 ? "AC03" : "AC01");
}

// Start the program on its own server and wait for its left hand.
static bool start(Contestant &c)
{
    c.server = std::make_unique<XServer>();
    c.game = std::make_unique<GameProcess>(c.server->name().c_str(), c.command);
    c.window = std::make_unique<GameWindow>(c.server->display(), c.window_class);
    if (!c.window->find(60s)) {
        std::fprintf(stderr, "latency_bench: %s showed no window\n", c.label.c_str());
        return false;
    }
    std::optional<Point> p = left_hand(*c.window);
    if (!p) {
        std::fprintf(stderr, "latency_bench: %s shows no hand\n", c.label.c_str());
        return false;
    }
    c.hand = *p;
    return true;
}

// Which way the next press goes: alternating, and away from a limit.
static int next_direction(const Contestant &c, int last)
{
    if (c.hand.x + 8 * hand_step > hand_max_x)
        return -1;
    if (c.hand.x - 8 * hand_step < hand_min_x)
        return 1;
    return -last;
}

// Press at a random moment, time the first picture with the hand moved,
// release and let the hand come to rest.
static void press_once(Contestant &c, int dir, std::mt19937 &rng)
{
    const GameWindow &w = *c.window;
    Display *dpy = w.display();
    const KeyCode code = steer_key(dpy, dir);
    std::uniform_int_distribution<long> pause_us(std::chrono::microseconds(min_pause).count(),
                                                 std::chrono::microseconds(max_pause).count());
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));

    const int x0 = std::max(0, c.hand.x - row_reach), x1 = std::min(639, c.hand.x + row_reach);
    const auto t0 = Clock::now();
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XFlush(dpy);
    bool seen = false;
    while (!seen && Clock::now() - t0 < give_up)
        seen = moved(w.shot(x0, c.hand.y, x1, c.hand.y), c.hand.x, c.hand.y, dir);
    const auto t1 = Clock::now();
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    if (seen)
        c.latency_ms.push_back(Ms(t1 - t0).count());
    else
        c.lost++;
    std::this_thread::sleep_for(settle);
    if (std::optional<Point> p = left_hand(w))
        c.hand = *p;
}

// Hold a key for a sweep of frames and note each step of the hand on the
// screen: the time per frame between steps.
static void sweep(Contestant &c)
{
    const GameWindow &w = *c.window;
    Display *dpy = w.display();
    const int dir = c.hand.x < (hand_min_x + hand_max_x) / 2 ? 1 : -1;
    const KeyCode code = steer_key(dpy, dir);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XSync(dpy, False);
    int last_x = c.hand.x, frames = 0;
    auto last_t = Clock::now();
    const auto end = last_t + give_up;
    while (frames < sweep_frames && Clock::now() < end) {
        const Shot row = w.shot(0, c.hand.y, 319, c.hand.y);
        const auto t = Clock::now();
        const auto first = std::find(row.px.begin(), row.px.end(), rgb_grey);
        const auto last = std::find(row.px.rbegin(), row.px.rend(), rgb_grey);
        if (first == row.px.end())
            continue;
        // A whole row of the disc is 41 px: anything else is mid-frame.
        const int left_edge = static_cast<int>(first - row.px.begin());
        const int right_edge = static_cast<int>(row.px.rend() - last) - 1;
        if (right_edge - left_edge != 2 * hand_radius)
            continue;
        const int x = (left_edge + right_edge) / 2;
        const int steps = (x - last_x) * dir / hand_step;
        if (steps <= 0)
            continue;
        if (x != c.hand.x && last_x != c.hand.x)  // the first step is the key's latency
            for (int i = 0; i < steps; i++)
                c.period_ms.push_back(Ms(t - last_t).count() / steps);
        frames += steps;
        last_x = x;
        last_t = t;
    }
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(settle);
    if (std::optional<Point> p = left_hand(w))
        c.hand = *p;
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
    int presses = 100;
    std::vector<Contestant> all;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "-n" && i + 1 < argc)
            presses = std::atoi(argv[++i]);
        else
            all.push_back(parse(arg));
    }
    if (all.empty())
        all.push_back(parse(JUGGLE_BINARY));
    for (Contestant &c : all)
        if (!start(c))
            return EXIT_FAILURE;
    std::printf("load average at the start: %s\n", load_average().c_str());

    std::mt19937 rng(std::random_device{}());
    for (Contestant &c : all)
        sweep(c);
    int dir = 1;
    for (int done = 0; done < presses; done += presses_per_block) {
        for (Contestant &c : all)
            for (int i = 0; i < presses_per_block; i++)
                press_once(c, dir = next_direction(c, dir), rng);
        for (Contestant &c : all)
            sweep(c);
    }
    std::printf("load average at the end:   %s\n\n", load_average().c_str());

    std::printf("key press to pixels (ms), %d presses each at random moments\n", presses);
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
