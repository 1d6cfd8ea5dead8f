// The Windows build, juggle.exe, under Wine in a private X server: the same
// window, drawing, keys and exit statuses as the native game.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <memory>
#include <thread>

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
// Wine gives the window the exe's name as its class.
static const Build under_wine{{JUGGLE_WINE_RUN, JUGGLE_WINDOWS_EXE},
                              "juggle.exe",
                              start_timeout,
                              exit_timeout,
                              rgb_light_red,
                              rgb_cyan,
                              between_shots,
                              key_hold};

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

TEST_F(UnderWine, HeldKeysSteerTheHandsUpToTheirLimits)
{
    expect_held_keys_reach_the_limits(*window, under_wine);
}

TEST_F(UnderWine, EscapeEndsTheGameWithStatusZero)
{
    window->hold({XK_Escape}, key_hold);
    expect_clean_exit();
}

TEST_F(UnderWine, CloseRequestEndsTheGameWithStatusZero)
{
    window->request_close();
    expect_clean_exit();
}
