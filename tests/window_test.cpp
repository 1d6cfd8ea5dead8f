// The game's window on the desktops players have: at the scale a high-DPI
// desktop asks for, maximised or given an odd size by the window manager,
// tiled by i3. The picture always at the largest whole factor that fits,
// centred, sharp, black around; F11 and back give the same window again.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <memory>
#include <string>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

// A message to the window manager about w, as a pager or wmctrl sends it.
static void ask_manager(Display *dpy, Window w, const char *type, std::initializer_list<long> l)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, type, False);
    ev.xclient.format = 32;
    int i = 0;
    for (long v : l)
        ev.xclient.data.l[i++] = v;
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy, False);
}

// A fresh server with a window manager and, if given, a resource database
// (Xft.dpi), then the game.
class DesktopWindowTest : public ::testing::Test {
protected:
    void start(const std::string &screen, Manager manager, const char *resources)
    {
        server = std::make_unique<XServer>(screen);
        if (resources)
            set_resources(server->display(), resources);
        wm = std::make_unique<WindowManager>(*server, manager);
        game = std::make_unique<GameProcess>(server->name().c_str());
        window = std::make_unique<GameWindow>(server->display());
        ASSERT_TRUE(window->find(native.start_timeout)) << game->error_text();
    }
    Display *dpy() const { return server->display(); }
    Size size() const { return window_size(dpy(), window->id()); }

    // The window's inside is this size (0: any but 640x480) and shows the
    // picture at the largest factor that fits it, the hands at their start.
    ::testing::AssertionResult shows_hands_at_start(Size expected) const
    {
        return window_shows_hands_at_start(*window, expected, 10s, 5ms);
    }

    // F11 into full screen (x2 on 1920x1080) and back: the same window size.
    void expect_full_screen_and_back(Size before)
    {
        window->hold({XK_F11}, native.key_hold);
        EXPECT_TRUE(wait_until(10s, [&] {
            return hands_at(full_screen_picture(dpy(), 2), left_start, right_start);
        })) << "full screen never showed the picture x2";
        window->hold({XK_F11}, native.key_hold);
        EXPECT_TRUE(shows_hands_at_start(before))
            << "F11 and back did not give the same window";
    }

    void expect_clean_exit()
    {
        window->hold({XK_Escape}, 50ms);
        std::optional<int> status = game->wait_exit(native.exit_timeout);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << game->error_text();
    }

    std::unique_ptr<XServer> server;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<GameWindow> window;
};

// The desktop's scale, as KDE and Xfce write it for X11 programs, on
// screens that take the window at that scale or not.
struct Desktop {
    const char *name;
    const char *resources;  // nullptr: none at all
    const char *screen;
    int scale;
};

static void PrintTo(const Desktop &d, std::ostream *os)
{
    *os << d.name;
}

static const Desktop desktops[] = {
    {"TwoHundredPercentOn4K", "Xft.dpi:\t192\n", "3840x2160x24", 2},
    {"OneFiftyOnFullHd", "Xft.dpi:\t144\n", "1920x1080x24", 2},
    {"OneFiftyOn1366x768", "Xft.dpi:\t144\n", "1366x768x24", 1},
    {"NinetySixOnFullHd", "Xft.dpi:\t96\n", "1920x1080x24", 1},
    {"NoDpiOn4K", "Xft.antialias:\t1\n", "3840x2160x24", 1},
    {"NoResourcesOnFullHd", nullptr, "1920x1080x24", 1},
};

class AtTheDesktopsScale : public DesktopWindowTest,
                           public ::testing::WithParamInterface<Desktop> {};

TEST_P(AtTheDesktopsScale, ShowsEveryGamePixelAsASquareOfThatScale)
{
    const Desktop &d = GetParam();
    start(d.screen, Manager::openbox, d.resources);
    EXPECT_TRUE(shows_hands_at_start({640 * d.scale, 480 * d.scale}));
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Desktops, AtTheDesktopsScale, ::testing::ValuesIn(desktops),
                         [](const auto &info) { return std::string(info.param.name); });

// What a player or a pager asks of openbox for the window, and the size
// it gives.
struct Resize {
    const char *name;
    void (*ask)(Display *, ::Window);
    Size size;  // 0 by 0: whatever the manager gives
};

static void PrintTo(const Resize &r, std::ostream *os)
{
    *os << r.name;
}

static const Resize resizes[] = {
    {"Maximised",
     [](Display *dpy, Window w) {
         ask_manager(
             dpy, w, "_NET_WM_STATE",
             {1, static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
              static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2});
     },
     {0, 0}},
    // x, y, width and height given, from a pager.
    {"OddSize",
     [](Display *dpy, Window w) {
         ask_manager(dpy, w, "_NET_MOVERESIZE_WINDOW",
                     {NorthWestGravity | 0xf00 | 2 << 12, 10, 10, 1401, 999});
     },
     {1401, 999}},
};

class ResizedByTheManager : public DesktopWindowTest,
                            public ::testing::WithParamInterface<Resize> {};

TEST_P(ResizedByTheManager, ShowsThePictureAtTheLargestFactorThenFullScreenAndBack)
{
    start("1920x1080x24", Manager::openbox, nullptr);
    ASSERT_TRUE(shows_hands_at_start({640, 480}));
    GetParam().ask(dpy(), window->id());
    ASSERT_TRUE(shows_hands_at_start(GetParam().size));
    expect_full_screen_and_back(size());
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Openbox, ResizedByTheManager, ::testing::ValuesIn(resizes),
                         [](const auto &info) { return std::string(info.param.name); });

// i3 floats the window, as it was first mapped at one size only (Allegro's
// hints); the player tiles it with i3's own command.
TEST_F(DesktopWindowTest, TiledByI3ShowsThePictureAtTheLargestFactorThenFullScreenAndBack)
{
    start("1920x1080x24", Manager::i3, nullptr);
    ASSERT_TRUE(shows_hands_at_start({640, 480}));
    ASSERT_TRUE(run_on(*server, {"i3-msg", "[id=" + std::to_string(window->id()) + "]",
                                 "floating", "disable"}))
        << "i3-msg could not tile the window";
    ASSERT_TRUE(shows_hands_at_start({0, 0}));
    expect_full_screen_and_back(size());
    expect_clean_exit();
}
