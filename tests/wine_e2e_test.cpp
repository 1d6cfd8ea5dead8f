// The Windows build, juggle.exe, under Wine in a private X server: the same
// window, drawing, keys and exit statuses as the native game.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <memory>
#include <thread>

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

// A fresh server and game for every test, with the window found.
class UnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<XServer>();
        game = std::make_unique<GameProcess>(
            server->name().c_str(),
            std::vector<std::string>{JUGGLE_WINE_RUN, JUGGLE_WINDOWS_EXE});
        // Wine gives the window the exe's name as its class.
        window = std::make_unique<GameWindow>(server->display(), "juggle.exe");
        ASSERT_TRUE(window->find(start_timeout)) << "no game window appeared";
        ASSERT_TRUE(wait_for_shot(
            *window, 5s, [](const Shot &s) { return hands_at(s, left_start, right_start); },
            between_shots))
            << "the hands never showed at their start places";
    }

    void expect_clean_exit()
    {
        std::optional<int> status = game->wait_exit(exit_timeout);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << game->error_text();
    }

    std::unique_ptr<XServer> server;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<GameWindow> window;
};

TEST_F(UnderWine, OpensAtSixFortyByFourEightyWithTheFirstBallOnItsPath)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(server->display(), window->id(), &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);

    // Ball 0 alone until frame 100: every sighting lies on its free path,
    // later than the one before, and ball 1 does not show meanwhile.
    int last = -1, sightings = 0;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && last < 60) {
        std::this_thread::sleep_for(between_shots);
        Shot s = window->shot();
        std::optional<Point> c = s.disc(rgb_light_red);
        if (!c)
            continue;
        int n = flight_frame(*c);
        ASSERT_GE(n, 0) << "ball 0 off its path at " << c->x << "," << c->y;
        EXPECT_GE(n, last);
        EXPECT_FALSE(s.has(rgb_cyan)) << "ball 1 showed in ball 0's frame " << n;
        last = n;
        sightings++;
    }
    EXPECT_GE(last, 60);
    EXPECT_GE(sightings, 5);

    Point second{};
    ASSERT_TRUE(wait_for_shot(
        *window, 3s,
        [&](const Shot &s) {
            std::optional<Point> c = s.disc(rgb_cyan);
            return c && (second = *c, true);
        },
        between_shots))
        << "ball 1 never appeared";
    EXPECT_GE(flight_frame(second), 0) << "ball 1 did not start at the launch point";
}

TEST_F(UnderWine, HeldKeysSteerTheHandsUpToTheirLimits)
{
    struct Drive {
        const char *what;
        std::initializer_list<KeySym> keys;
        Point left, right;
    };
    // Each hand keeps to its own half: the middle limits are 40 px apart.
    const Drive drives[] = {
        {"up and out", {XK_w, XK_a, XK_i, XK_l}, {20, 180}, {620, 180}},
        {"down and in", {XK_s, XK_d, XK_k, XK_j}, {300, 460}, {340, 460}},
    };
    for (const Drive &d : drives) {
        window->press(d.keys);
        bool reached = wait_for_shot(
            *window, 3s, [&](const Shot &s) { return hands_at(s, d.left, d.right); },
            between_shots);
        // Held on past the limit: the hands must stay there.
        std::this_thread::sleep_for(key_hold);
        bool stayed = wait_for_shot(
            *window, 1s, [&](const Shot &s) { return hands_at(s, d.left, d.right); },
            between_shots);
        window->release(d.keys);
        EXPECT_TRUE(reached) << d.what;
        EXPECT_TRUE(stayed) << d.what;
    }
}

TEST_F(UnderWine, EscapeEndsTheGameWithStatusZero)
{
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

// A small window of another client in the corner, clear of the game's, to
// take the keyboard focus from it.
class OtherWindow {
public:
    explicit OtherWindow(Display *dpy) : dpy_(dpy)
    {
        const int side = 40;
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, side, side, 0, 0, 0);
        XMapWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    ~OtherWindow()
    {
        XDestroyWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    OtherWindow(const OtherWindow &) = delete;
    OtherWindow &operator=(const OtherWindow &) = delete;
    Window id() const { return win_; }

private:
    Display *dpy_;
    Window win_;
};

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
    OtherWindow other(dpy);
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

TEST_F(UnderWine, CloseRequestEndsTheGameWithStatusZero)
{
    window->request_close();
    expect_clean_exit();
}
