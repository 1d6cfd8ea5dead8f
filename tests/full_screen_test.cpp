// Full screen on a 1920x1080 screen, under openbox and with no window
// manager: F11 and Alt+Enter back and forth with the game going on, and the
// ways out of the game from full screen. Then screens as players have them:
// one whose size changes in full screen, a window manager that quits, 10
// bits a colour, the second screen of two, one smaller than the picture,
// window managers that stop and start again or know no full screen (twm).
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <thread>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

// 1920x1080 takes the picture twice as large: three times would not fit
// 1080 rows.
static constexpr int full_hd_scale = 2;

struct Desktop {
    const char *name;
    bool managed;  // openbox runs
};

static void PrintTo(const Desktop &d, std::ostream *os)
{
    *os << d.name;
}

static const Desktop desktops[] = {{"Openbox", true}, {"NoManager", false}};

// Full screen shows the picture at this scale, centred, sharp, black
// around, with the hands still at their start places, within a few seconds.
static ::testing::AssertionResult shows_hands_at_start(Display *dpy, int scale)
{
    if (wait_until(10s, [&] {
            return hands_at(full_screen_picture(dpy, scale), left_start, right_start);
        }))
        return ::testing::AssertionSuccess();
    const Size s = root_size(dpy);
    return ::testing::AssertionFailure()
           << "the " << s.w << "x" << s.h << " screen never showed the picture x" << scale
           << ", centred, black around, the hands at their start places";
}

// F11 into full screen, which shows the hands at their start places.
static ::testing::AssertionResult f11_shows_hands_at_start(const GameWindow &w, int scale)
{
    w.hold({XK_F11}, native.key_hold);
    return shows_hands_at_start(w.display(), scale);
}

// F11 back to the window, which shows the hands at their start places.
static ::testing::AssertionResult f11_gives_the_window_back(const GameWindow &w)
{
    w.hold({XK_F11}, native.key_hold);
    if (wait_until(10s, [&] { return hands_at(window_picture(w), left_start, right_start); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window never came back with the hands";
}

// The game on a 1920x1080 screen, with or without openbox.
class FullScreen : public GameTest, public ::testing::WithParamInterface<Desktop> {
protected:
    FullScreen() : GameTest(native) { screen_size = "1920x1080x24"; }
    void prepare_server() override
    {
        if (GetParam().managed)
            wm = std::make_unique<WindowManager>(*server);
    }

    // Into full screen with F11, once the picture shows there.
    void enter()
    {
        window->hold({XK_F11}, native.key_hold);
        ASSERT_TRUE(wait_until(10s, [&] {
            return full_screen_picture(server->display(), full_hd_scale).has(rgb_grey);
        })) << "full screen never showed the picture";
    }

    std::unique_ptr<WindowManager> wm;
};

TEST_P(FullScreen, SwitchesBackAndForthWithThePlayGoingOnThenEscapeEndsIt)
{
    expect_full_screen_round_trips(*window, native, full_hd_scale);
    enter();
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

TEST_P(FullScreen, CloseRequestEndsTheGameWithStatusZero)
{
    enter();
    if (GetParam().managed)
        window->request_close_from_manager();
    else
        window->request_close();
    expect_clean_exit();
}

TEST_P(FullScreen, LostDisplayEndsTheGameWithStatusOne)
{
    enter();
    server->kill_now();
    expect_lost_display_exit(*game);
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreen, ::testing::ValuesIn(desktops),
                         [](const auto &info) { return std::string(info.param.name); });

// A screen too small for twice the picture shows it at its own size,
// centred.
class FullScreenOnASmallScreen : public GameTest {
protected:
    FullScreenOnASmallScreen() : GameTest(native) { screen_size = "1024x768x24"; }
};

TEST_F(FullScreenOnASmallScreen, ShowsThePictureAtItsOwnSizeCentred)
{
    EXPECT_TRUE(f11_shows_hands_at_start(*window, 1));
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

// A screen whose mode changes while the game is in full screen, as a laptop
// docked or a projector plugged in: Xorg's dummy driver at 1920x1080, with
// and without openbox.
class FullScreenOnAResizedScreen : public FullScreen {
protected:
    FullScreenOnAResizedScreen() { resizable = true; }
};

// Up, then down below twice the picture: the picture follows each size at
// its largest whole scale.
struct Mode {
    int w, h, scale;
};
static const Mode new_modes[] = {{2560, 1440, 3}, {1280, 720, 1}};

TEST_P(FullScreenOnAResizedScreen, FollowsEachNewSizeAndSwitchesThere)
{
    Display *dpy = server->display();
    ASSERT_TRUE(f11_shows_hands_at_start(*window, full_hd_scale));
    for (const Mode &m : new_modes) {
        SCOPED_TRACE(std::to_string(m.w) + "x" + std::to_string(m.h));
        ASSERT_TRUE(set_screen_size(dpy, m.w, m.h)) << "RandR did not change the screen's size";
        EXPECT_TRUE(shows_hands_at_start(dpy, m.scale));
    }
    // Out and in again at the last size, the play going on.
    ASSERT_TRUE(f11_gives_the_window_back(*window));
    expect_full_screen_round_trips(*window, native, new_modes[1].scale);
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenOnAResizedScreen, ::testing::ValuesIn(desktops),
                         [](const auto &info) { return std::string(info.param.name); });

// openbox ended while the game runs, in the window or in full screen: it
// leaves the root naming its check window, which is gone.
struct ManagerEnd {
    const char *name;
    int signal;
    bool in_full_screen;
};

static void PrintTo(const ManagerEnd &e, std::ostream *os)
{
    *os << e.name;
}

static const ManagerEnd manager_ends[] = {
    {"TermInTheWindow", SIGTERM, false},
    {"KillInTheWindow", SIGKILL, false},
    {"TermInFullScreen", SIGTERM, true},
};

class FullScreenAfterTheManagerQuits : public GameTest,
                                       public ::testing::WithParamInterface<ManagerEnd> {
protected:
    FullScreenAfterTheManagerQuits() : GameTest(native) { screen_size = "1920x1080x24"; }
    void prepare_server() override { wm = std::make_unique<WindowManager>(*server); }

    std::unique_ptr<WindowManager> wm;
};

TEST_P(FullScreenAfterTheManagerQuits, SwitchesOnItsOwnThenEscapeEndsIt)
{
    const ManagerEnd &end = GetParam();
    if (end.in_full_screen) {
        ASSERT_TRUE(f11_shows_hands_at_start(*window, full_hd_scale));
    }
    wm->stop(end.signal);
    if (end.in_full_screen) {
        ASSERT_TRUE(f11_gives_the_window_back(*window));
    }
    expect_full_screen_round_trips(*window, native, full_hd_scale);
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Ends, FullScreenAfterTheManagerQuits,
                         ::testing::ValuesIn(manager_ends),
                         [](const auto &info) { return std::string(info.param.name); });

// 10 bits a channel: full screen shows the colours the window shows (the
// captures read each channel's top 8 bits).
class FullScreenOnA30BitScreen : public GameTest {
protected:
    FullScreenOnA30BitScreen() : GameTest(native) { screen_size = "1920x1080x30"; }
};

TEST_F(FullScreenOnA30BitScreen, ShowsTheWindowsColours)
{
    ASSERT_TRUE(wait_for_shot(*window, 5s, [](const Shot &s) { return s.has(rgb_yellow); }))
        << "the window never showed ball 0 in its colour";
    ASSERT_TRUE(f11_shows_hands_at_start(*window, full_hd_scale));
    EXPECT_TRUE(wait_until(10s, [&] {
        const Shot s = full_screen_picture(server->display(), full_hd_scale);
        return s.has(rgb_yellow) || s.has(rgb_green);
    })) << "full screen never showed a ball in the window's colours";
    ASSERT_TRUE(f11_gives_the_window_back(*window));
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

// A display of two screens, the game on the second and larger one: full
// screen fills that one.
class FullScreenOnTheSecondScreen : public GameTest {
protected:
    FullScreenOnTheSecondScreen() : GameTest(native)
    {
        screens_before = {"1024x768x24"};
        screen_size = "1920x1080x24";
    }
};

TEST_F(FullScreenOnTheSecondScreen, FillsThatScreen)
{
    ASSERT_TRUE(f11_shows_hands_at_start(*window, full_hd_scale));
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

// openbox on a screen smaller than the picture (640x360, Xorg's dummy
// driver): full screen gives the window the screen's size, and the picture,
// at its own size, is centred on it, the hands in sight.
class FullScreenOnAScreenSmallerThanThePicture : public GameTest {
protected:
    FullScreenOnAScreenSmallerThanThePicture() : GameTest(native) { resizable = true; }
    void prepare_server() override { wm = std::make_unique<WindowManager>(*server); }

    std::unique_ptr<WindowManager> wm;
};

TEST_F(FullScreenOnAScreenSmallerThanThePicture, CentresThePictureOnIt)
{
    ASSERT_TRUE(set_screen_size(server->display(), 640, 360))
        << "RandR did not change the screen's size";
    EXPECT_TRUE(f11_shows_hands_at_start(*window, 1));
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

// Whether openbox has framed w again, not full screen, and its inside is
// 640x480.
static bool framed_at_its_own_size(Display *dpy, Window w)
{
    const Size s = window_size(dpy, w);
    const Rect f = frame_rect(dpy, w);
    return s.w == 640 && s.h == 480 && f.w > 640 && f.h > 480;
}

// openbox stopped while the game is in full screen and started again once
// F11 has given the window back: the new openbox frames the window as it
// is, not as full screen.
class FullScreenAroundAManagerStartedAgain : public GameTest {
protected:
    FullScreenAroundAManagerStartedAgain() : GameTest(native) { screen_size = "1920x1080x24"; }
    void prepare_server() override { wm = std::make_unique<WindowManager>(*server); }

    std::unique_ptr<WindowManager> wm;
};

TEST_F(FullScreenAroundAManagerStartedAgain, FramesTheWindowAsAWindow)
{
    ASSERT_TRUE(f11_shows_hands_at_start(*window, full_hd_scale));
    wm->stop(SIGTERM);
    ASSERT_TRUE(f11_gives_the_window_back(*window));
    wm = std::make_unique<WindowManager>(*server);
    EXPECT_TRUE(
        wait_until(5s, [&] { return framed_at_its_own_size(server->display(), window->id()); }))
        << "the window came back " << window_size(server->display(), window->id()).w
        << " wide, "
        << "not framed at 640x480";
    EXPECT_TRUE(wait_until(5s, [&] {
        return hands_at(window_picture(*window), left_start, right_start);
    })) << "the framed window did not show the hands";
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

// twm frames windows and knows no full-screen state: the game covers the
// screen itself, its frame's title bar off the top, and each F11 pair puts
// the frame back where it was.
class FullScreenUnderTwm : public GameTest {
protected:
    FullScreenUnderTwm() : GameTest(native) { screen_size = "1920x1080x24"; }
    void prepare_server() override
    {
        wm = std::make_unique<WindowManager>(*server, Manager::twm);
    }

    std::unique_ptr<WindowManager> wm;
};

TEST_F(FullScreenUnderTwm, CoversTheScreenAndGivesTheFrameBackInPlace)
{
    Display *dpy = server->display();
    const Rect before = frame_rect(dpy, window->id());
    ASSERT_NE(before.w, 640) << "twm put no frame round the game";
    for (int pair = 0; pair < 3; pair++) {
        SCOPED_TRACE("F11 pair " + std::to_string(pair + 1));
        ASSERT_TRUE(f11_shows_hands_at_start(*window, full_hd_scale));
        ASSERT_TRUE(f11_gives_the_window_back(*window));
        Rect now{};
        EXPECT_TRUE(
            wait_until(5s, [&] { return (now = frame_rect(dpy, window->id())) == before; }))
            << "the frame came back at " << now.x << "," << now.y << ", not " << before.x << ","
            << before.y;
    }
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}
