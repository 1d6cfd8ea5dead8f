// Full screen on a 1920x1080 screen, under openbox and with no window
// manager: F11 and Alt+Enter back and forth with the game going on, and the
// ways out of the game from full screen.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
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
    window->hold({XK_F11}, native.key_hold);
    EXPECT_TRUE(wait_until(10s, [&] {
        return hands_at(full_screen_picture(server->display(), 1), left_start, right_start);
    })) << "the picture never showed 1:1 in the middle of the screen";
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}
