// The Windows build, juggle.exe, under Wine in a private X server: the same
// window, drawing, keys and exit statuses as the native game.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

// Microsoft's C runtime's unseeded rand gives ball 0 palette 12 and ball 1
// palette 3.
constexpr std::uint32_t rgb_light_red = 0xFF5555;  // palette 12
constexpr std::uint32_t rgb_cyan = 0x00AAAA;       // palette 3

// Wine needs a few seconds to start a program in a cold prefix, and longer
// than the native game to wind it down.
static constexpr Millis start_timeout = 30s;
static constexpr Millis exit_timeout = 10s;
// Under Wine a key press shorter than this can be lost.
static constexpr Millis key_hold = 300ms;
// Every drawing call of the game under Wine waits for the X server: captures
// back to back would slow it to a few frames a second.
static constexpr Millis between_shots = 40ms;
// Longer than a few of the game's frames: a picture unchanged for this long
// belongs to a paused game.
static constexpr Millis still_time = 500ms;
// Time given to Wine to act on a focus change.
static constexpr Millis focus_timeout = 5s;
constexpr Point centre{320, 240};
// Windows' small and large icon sizes at 96 dpi (SM_CXSMICON, SM_CXICON).
static constexpr long icon_small = 16, icon_large = 32;
static constexpr int other_size = 40;  // the other window, in the top left corner
// The exe under Wine, started by this command; Wine gives the window the
// exe's name as its class.
static Build wine_build(std::vector<std::string> command)
{
    return {std::move(command), "juggle.exe", start_timeout, exit_timeout,
            rgb_light_red,      rgb_cyan,     between_shots, key_hold};
}
static const Build under_wine = wine_build({JUGGLE_WINE_RUN, JUGGLE_WINDOWS_EXE});

// Wine places the Cyrillic keys only in a legacy Russian locale
// (script/wine-locale makes it): in a UTF-8 one it cannot tell them apart.
static constexpr char russian_locale[] = "ru_RU.KOI8-R";
static const Build under_wine_in_russian =
    wine_build({"/usr/bin/env", std::string("LC_ALL=") + russian_locale, JUGGLE_WINE_RUN,
                JUGGLE_WINDOWS_EXE});

class UnderWine : public GameTest {
protected:
    UnderWine() : GameTest(under_wine) {}
};

TEST_F(UnderWine, OpensAtSixFortyByFourEightyWithTheFirstBallOnItsPath)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(server->display(), window->id(), &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);

    expect_first_balls_on_their_path(*window, under_wine);
}

// Wine sends a window's new pixels to the X server when the program looks
// at its messages, or else at a later drawing call, which could show a frame
// half drawn (a hand erased, not yet drawn again). Captured at uneven moments
// of a game left alone, both hands show whole at their start but where a
// ball passes over one.
TEST_F(UnderWine, ShowsEachFrameWhole)
{
    constexpr int captures = 150;
    std::minstd_rand jitter(3);
    int whole = 0;
    for (int i = 0; i < captures; i++) {
        if (hands_at(window->shot(), left_start, right_start))
            whole++;
        std::this_thread::sleep_for(between_shots / 2 +
                                    Millis(jitter() % between_shots.count()));
    }
    EXPECT_GE(whole, captures * 2 / 3) << "both hands whole in " << whole << " of " << captures;
}

TEST_F(UnderWine, HeldKeysSteerTheHandsUpToTheirLimits)
{
    expect_held_keys_reach_the_limits(*window, under_wine);
}

TEST_F(UnderWine, EscapeEndsTheGameWithStatusZero)
{
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

// Give window w the keyboard focus, as `xdotool windowfocus` does.
static void focus(Display *dpy, Window w)
{
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
}

// True once two captures still_time apart are alike (held is true) or
// differ (held is false).
static bool picture_held(const GameWindow &w, bool held)
{
    const auto end = Clock::now() + focus_timeout;
    Shot before = w.shot();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(still_time);
        Shot now = w.shot();
        if ((now.px == before.px) == held)
            return true;
        before = std::move(now);
    }
    return false;
}

// A game in the background stands still; given the focus back it moves on
// and ESC then ends it. Allegro's own DirectDraw shutdown used to deadlock
// here, when the window lost the focus again as it was torn down.
TEST_F(UnderWine, PausesInTheBackgroundAndEndsWithEscapeAfterRefocus)
{
    Display *dpy = server->display();
    OtherWindow other(dpy, other_size);
    // Wine leaves alone a window that had the focus only by the pointer:
    // give it the focus first, so that losing it is noticed.
    focus(dpy, window->id());
    focus(dpy, other.id());
    EXPECT_TRUE(picture_held(*window, true)) << "the game ran on in the background";
    // Wine waits for a window manager's word, or a click, to bring a window
    // to the front, and leaves the X focus where it was: click it, as a
    // player would, and hand it the keys.
    click(dpy, window->id(), centre.x, centre.y);
    focus(dpy, window->id());
    EXPECT_TRUE(picture_held(*window, false)) << "the game did not resume";
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

// The images of a window's _NET_WM_ICON: each its width and height, then
// its pixels as 0xAARRGGBB.
struct WindowIcon {
    long w, h;
    std::vector<std::uint32_t> argb;
    bool has(std::uint32_t opaque_rgb) const
    {
        return std::find(argb.begin(), argb.end(), 0xFF000000U | opaque_rgb) != argb.end();
    }
};

static std::vector<WindowIcon> window_icons(Display *dpy, Window w)
{
    std::vector<WindowIcon> icons;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_ICON", False), 0, LONG_MAX / 4,
                           False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr)
        return icons;
    // Xlib hands 32-bit items over as longs.
    const long *v = reinterpret_cast<const long *>(data);
    for (unsigned long i = 0; format == 32 && i + 2 <= count;) {
        WindowIcon icon{v[i], v[i + 1], {}};
        const unsigned long size = static_cast<unsigned long>(icon.w * icon.h);
        if (icon.w <= 0 || icon.h <= 0 || i + 2 + size > count)
            break;
        for (unsigned long k = 0; k < size; k++)
            icon.argb.push_back(static_cast<std::uint32_t>(v[i + 2 + k]));
        icons.push_back(std::move(icon));
        i += 2 + size;
    }
    XFree(data);
    return icons;
}

// Allegro's window class loads the exe's icon by name, and Wine hands it to
// the X window: the game's own picture (a yellow ball, the grey hands), at
// Windows' large and small sizes, not Windows' generic program icon.
TEST_F(UnderWine, WindowCarriesTheGamesIcon)
{
    std::vector<WindowIcon> icons;
    ASSERT_TRUE(wait_until(start_timeout, [&] {
        icons = window_icons(server->display(), window->id());
        return !icons.empty();
    })) << "the window has no _NET_WM_ICON";
    std::vector<long> sizes;
    for (const WindowIcon &icon : icons) {
        SCOPED_TRACE(std::to_string(icon.w) + "x" + std::to_string(icon.h));
        EXPECT_EQ(icon.w, icon.h);
        EXPECT_TRUE(icon.has(rgb_yellow) && icon.has(rgb_grey)) << "not the game's icon";
        sizes.push_back(icon.w);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<long>{icon_small, icon_large}));
}

TEST_F(UnderWine, CloseRequestEndsTheGameWithStatusZero)
{
    window->request_close();
    expect_clean_exit();
}

struct WineLayout {
    const char *name;
    std::vector<std::string> setxkbmap;
    const Build *build;
    std::vector<std::string> idle_places;
};

static void PrintTo(const WineLayout &l, std::ostream *os)
{
    *os << l.name;
}

static const WineLayout wine_layouts[] = {
    {"fr", {"-layout", "fr"}, &under_wine, azerty_idle_places},
    {"ru", {"-layout", "ru"}, &under_wine_in_russian, {}},
};

// Wine reads the layout once, as it starts: set it before.
class UnderWineOnLayout : public GameTest, public ::testing::WithParamInterface<WineLayout> {
protected:
    UnderWineOnLayout() : GameTest(*GetParam().build) {}
    void prepare_server() override
    {
        locale_t russian = newlocale(LC_ALL_MASK, russian_locale, nullptr);
        if (russian)
            freelocale(russian);
        ASSERT_TRUE(russian || GetParam().build != &under_wine_in_russian)
            << "no locale " << russian_locale << ": script/wine-locale makes it";
        ASSERT_TRUE(set_layout(*server, GetParam().setxkbmap));
    }
};

TEST_P(UnderWineOnLayout, KeysSteerByPlaceAndEscapeEndsTheGame)
{
    BothHands hands;
    expect_keys_steer_by_place(*window, build, GetParam().idle_places, hands);
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Layouts, UnderWineOnLayout, ::testing::ValuesIn(wine_layouts),
                         [](const auto &info) { return std::string(info.param.name); });

// End the prefix's Wine server, so that the next program starts one on its
// own X server.
static void stop_wine_server()
{
    const std::string stop = std::string("'") + JUGGLE_WINE_RUN + "' --stop";
    EXPECT_EQ(std::system(stop.c_str()), 0) << "could not end the Wine server";
}

// On a 1920x1080 screen the borderless window covers it, and GDI shows the
// picture twice as large.
class UnderWineFullScreen : public GameTest {
protected:
    UnderWineFullScreen() : GameTest(under_wine) { screen_size = "1920x1080x24"; }
    // Wine's server outlives its programs and keeps the screen it started
    // on: on another test's 800x600 screen it would put a window where that
    // screen has no pixels, and here it would take 1920x1080 for 800x600.
    // This test starts with a server of its own and ends it.
    void prepare_server() override { stop_wine_server(); }
    void TearDown() override { stop_wine_server(); }
};

TEST_F(UnderWineFullScreen, SwitchesBackAndForthThenEscapeEndsIt)
{
    expect_full_screen_round_trips(*window, under_wine, 2);
    window->hold({XK_F11}, key_hold);
    ASSERT_TRUE(wait_until(10s, [&] {
        return full_screen_picture(server->display(), 2).has(rgb_grey);
    })) << "full screen never showed the picture";
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

// Xorg's dummy driver: a screen whose resolution changes as a real one's
// does, starting at 1920x1080.
struct Resolution {
    int w, h;
    int scale;  // the largest whole factor of 640x480 that fits
};

class UnderWineOnXorg : public UnderWineFullScreen {
protected:
    UnderWineOnXorg() { resizable = true; }

    // Another Windows program changes the resolution through Wine
    // (set_resolution.exe); true once the screen has that size.
    ::testing::AssertionResult change_resolution(const Resolution &r) const
    {
        std::vector<std::string> command = {JUGGLE_WINE_RUN, JUGGLE_SET_RESOLUTION,
                                            std::to_string(r.w), std::to_string(r.h)};
        GameProcess changer(server->name().c_str(), command);
        const std::optional<int> status = changer.wait_exit(start_timeout);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return ::testing::AssertionFailure()
                   << "set_resolution failed: " << changer.error_text();
        const Size now = root_size(server->display());
        if (now.w != r.w || now.h != r.h)
            return ::testing::AssertionFailure() << "the screen is " << now.w << "x" << now.h
                                                 << ", not " << r.w << "x" << r.h;
        return ::testing::AssertionSuccess();
    }
};

// A resolution change made through Wine (another Windows program asking for
// it) while in full screen: the stage covers the new screen and the picture
// is at its new place and factor, every pixel sharp, the hands where they
// were; leaving and entering full screen again takes the new size.
TEST_F(UnderWineOnXorg, FullScreenFollowsResolutionChanges)
{
    Display *dpy = server->display();
    auto hands_shown = [&](int scale) {
        return wait_until(10s, [&] {
            return hands_at(full_screen_picture(dpy, scale), left_start, right_start);
        });
    };
    window->hold({XK_F11}, key_hold);
    ASSERT_TRUE(hands_shown(2)) << "full screen never showed the picture x2 at 1920x1080";
    for (const Resolution r : {Resolution{1280, 720, 1}, Resolution{2560, 1440, 3}}) {
        const std::string size = std::to_string(r.w) + "x" + std::to_string(r.h);
        SCOPED_TRACE(size);
        ASSERT_TRUE(change_resolution(r));
        EXPECT_TRUE(hands_shown(r.scale))
            << "full screen did not show the picture x" << r.scale;
    }
    window->hold({XK_F11}, key_hold);
    EXPECT_TRUE(wait_for_shot(*window, 10s, [](const Shot &s) {
        return hands_at(s, left_start, right_start);
    })) << "the window did not come back";
    window->hold({XK_F11}, key_hold);
    EXPECT_TRUE(hands_shown(3)) << "full screen again did not take the new size";
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

// Where the window is on the screen, its frame included: the child of the
// root that holds the game's window.
struct Place {
    int x, y, w, h;
};
static Place placed(const GameWindow &w)
{
    Display *dpy = w.display();
    Window top = w.id();
    for (;;) {
        Window root, parent, *kids = nullptr;
        unsigned n;
        if (!XQueryTree(dpy, top, &root, &parent, &kids, &n))
            break;
        if (kids)
            XFree(kids);
        if (parent == root)
            break;
        top = parent;
    }
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, top, &a);
    return {a.x, a.y, a.width, a.height};
}

// Leaving full screen after another program changed the resolution: on a
// larger screen the window comes back where it was; on a smaller one, where
// its old place would leave its bottom rows off the screen, it comes back
// whole on the screen, the hands where they were.
TEST_F(UnderWineOnXorg, LeavingFullScreenPutsTheWindowBackOnTheScreen)
{
    Display *dpy = server->display();
    const Place before = placed(*window);
    for (const Resolution r : {Resolution{2560, 1440, 3}, Resolution{1280, 720, 1}}) {
        const std::string size = std::to_string(r.w) + "x" + std::to_string(r.h);
        SCOPED_TRACE(size);
        window->hold({XK_F11}, key_hold);
        ASSERT_TRUE(wait_until(10s, [&] {
            return full_screen_picture(dpy, root_size(dpy).h / 480).has(rgb_grey);
        })) << "full screen never showed the picture";
        ASSERT_TRUE(change_resolution(r));
        ASSERT_TRUE(wait_until(10s, [&] {
            return full_screen_picture(dpy, r.scale).has(rgb_grey);
        })) << "full screen did not take the new resolution";
        window->hold({XK_F11}, key_hold);
        EXPECT_TRUE(wait_until(10s, [&] {
            return hands_at(window_picture(*window), left_start, right_start);
        })) << "the window did not come back whole on the screen";
        const Place after = placed(*window);
        EXPECT_GE(after.x, 0);
        EXPECT_GE(after.y, 0);
        EXPECT_LE(after.x + after.w, r.w);
        EXPECT_LE(after.y + after.h, r.h);
        if (r.w >= 1920) {
            EXPECT_EQ(after.x, before.x) << "the old place still fits";
            EXPECT_EQ(after.y, before.y) << "the old place still fits";
        }
    }
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

// A fresh X server, a Wine server of its own started on it, the desktop's
// DPI as Wine reads it (LogPixels; 96 unless set) and, if asked, openbox;
// then the exe. The DPI is taken away again at the end, for the other tests
// in the shared prefix.
class WineDesktopTest : public ::testing::Test {
protected:
    void start(const std::string &screen, int dpi, bool managed)
    {
        server = std::make_unique<XServer>(screen);
        stop_wine_server();
        set_dpi = dpi != 96;
        if (set_dpi) {
            ASSERT_TRUE(
                run_on(*server, {JUGGLE_WINE_RUN, "reg", "add", desktop_key, "/v", "LogPixels",
                                 "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"}))
                << "could not set LogPixels";
        }
        if (managed)
            wm = std::make_unique<WindowManager>(*server);
        game = std::make_unique<GameProcess>(server->name().c_str(), under_wine.command);
        window = std::make_unique<GameWindow>(server->display(), under_wine.window_class);
        ASSERT_TRUE(window->find(start_timeout)) << game->error_text();
    }
    void TearDown() override
    {
        game.reset();
        if (set_dpi) {
            EXPECT_TRUE(run_on(*server, {JUGGLE_WINE_RUN, "reg", "delete", desktop_key, "/v",
                                         "LogPixels", "/f"}))
                << "could not take LogPixels away";
        }
        stop_wine_server();
    }
    Display *dpy() const { return server->display(); }
    Size size() const { return window_size(dpy(), window->id()); }

    ::testing::AssertionResult shows_hands_at_start(Size expected) const
    {
        return window_shows_hands_at_start(*window, expected, start_timeout, between_shots);
    }

    // F11 into full screen (the picture at the largest factor the screen
    // takes) and back: the same window.
    void expect_full_screen_and_back()
    {
        const Size before = size();
        const int scale = largest_scale(root_size(dpy()));
        window->hold({XK_F11}, key_hold);
        EXPECT_TRUE(wait_until(10s,
                               [&] {
                                   return hands_at(full_screen_picture(dpy(), scale),
                                                   left_start, right_start);
                               }))
            << "full screen never showed the picture x" << scale;
        window->hold({XK_F11}, key_hold);
        EXPECT_TRUE(shows_hands_at_start(before))
            << "F11 and back did not give the same window";
    }

    void expect_clean_exit()
    {
        window->hold({XK_Escape}, key_hold);
        std::optional<int> status = game->wait_exit(exit_timeout);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << game->error_text();
    }

    static constexpr char desktop_key[] = "HKCU\\Control Panel\\Desktop";
    bool set_dpi = false;
    std::unique_ptr<XServer> server;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<GameWindow> window;
};

// The desktop's scale as Windows' display settings set it (Wine reads it
// from the registry), on screens that take the window at that scale or not.
struct WineDesktop {
    const char *name;
    int dpi;
    const char *screen;
    int scale;
};

static void PrintTo(const WineDesktop &d, std::ostream *os)
{
    *os << d.name;
}

static const WineDesktop wine_desktops[] = {
    {"TwoHundredPercentOnFullHd", 192, "1920x1080x24", 2},
    {"OneFiftyOn1366x768", 144, "1366x768x24", 1},
    {"OneHundredPercentOnFullHd", 96, "1920x1080x24", 1},
};

class UnderWineAtTheDesktopsScale : public WineDesktopTest,
                                    public ::testing::WithParamInterface<WineDesktop> {};

TEST_P(UnderWineAtTheDesktopsScale,
       ShowsEveryGamePixelAsASquareOfThatScaleThenFullScreenAndBack)
{
    const WineDesktop &d = GetParam();
    start(d.screen, d.dpi, false);
    ASSERT_TRUE(shows_hands_at_start({640 * d.scale, 480 * d.scale}));
    expect_full_screen_and_back();
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Desktops, UnderWineAtTheDesktopsScale,
                         ::testing::ValuesIn(wine_desktops),
                         [](const auto &info) { return std::string(info.param.name); });

// What a player does to the window under openbox, and the size it gets.
struct WineResize {
    const char *name;
    void (*act)(const XServer &, Window);
    Size size;  // 0 by 0: whatever openbox gives
};

static void PrintTo(const WineResize &r, std::ostream *os)
{
    *os << r.name;
}

// Openbox maximises a window on a double click of its title bar, if the
// window lets it.
static void double_click_title_bar(const XServer &server, Window w)
{
    constexpr int title_bar_y = -10;
    click(server.display(), w, centre.x, title_bar_y);
    click(server.display(), w, centre.x, title_bar_y);
}

static const WineResize wine_resizes[] = {
    {"Maximised", double_click_title_bar, {0, 0}},
    // A configure request from another client, as a pager sends it.
    {"OddSize",
     [](const XServer &server, Window w) {
         EXPECT_TRUE(
             run_on(server, {"xdotool", "windowsize", std::to_string(w), "1401", "999"}))
             << "xdotool could not ask for the size";
     },
     {1401, 999}},
};

class UnderWineResized : public WineDesktopTest,
                         public ::testing::WithParamInterface<WineResize> {};

TEST_P(UnderWineResized, ShowsThePictureAtTheLargestFactorThenFullScreenAndBack)
{
    start("1920x1080x24", 96, true);
    ASSERT_TRUE(shows_hands_at_start({640, 480}));
    GetParam().act(*server, window->id());
    ASSERT_TRUE(shows_hands_at_start(GetParam().size));
    expect_full_screen_and_back();
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Openbox, UnderWineResized, ::testing::ValuesIn(wine_resizes),
                         [](const auto &info) { return std::string(info.param.name); });
