// The real game in a real X server with a gamepad plugged in below SDL
// (pad_commands.h), judged by the window's pixels and the exit status.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on

#include <thread>

#include "pad_commands.h"
#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

namespace {

constexpr int full = SDL_JOYSTICK_AXIS_MAX;

class PadInWindow : public WithPad<GameTest> {
protected:
    PadInWindow() : WithPad(native) {}

    // The hand, where a capture shows it whole in its half.
    std::optional<Point> hand(bool left_hand) const
    {
        const Shot s = window->shot();
        return left_hand ? s.disc(rgb_grey, 0, 140, 319, 479)
                         : s.disc(rgb_grey, 320, 140, 639, 479);
    }

    // True once the hand shows moved from its start the way given (-1, 0, 1
    // on each axis of the screen).
    bool moves(bool left_hand, int dx, int dy) const
    {
        const Point start = left_hand ? left_start : right_start;
        return wait_until(3s, [&] {
            const std::optional<Point> p = hand(left_hand);
            if (!p)
                return false;
            const int mx = (p->x > start.x) - (p->x < start.x);
            const int my = (p->y > start.y) - (p->y < start.y);
            return mx == dx && my == dy;
        });
    }
};

}  // namespace

TEST_F(PadInWindow, SticksAndButtonsSteerEachHand)
{
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, full);
    EXPECT_TRUE(moves(true, 1, 0)) << "left stick right";
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, -full);
    EXPECT_TRUE(moves(false, 0, -1)) << "right stick up";
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    // The D-pad down and left together: both of the left hand's ways.
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_TRUE(moves(true, -1, 1)) << "D-pad down and left";
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    // The face button on the left: the right hand left, past its start.
    pad.button(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_TRUE(moves(false, -1, -1)) << "face button X";
    pad.button(SDL_CONTROLLER_BUTTON_X, false);
}

TEST_F(PadInWindow, UnpluggedWhileHeldTheHandStopsAndEscapeStillEndsTheGame)
{
    // Up, where the hand has 200 pixels to go: down it reaches its limit
    // 27 frames after the push, which a loaded machine can take to pass on
    // the unplug, and a stopped hand would look like one run on.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -full);
    ASSERT_TRUE(moves(true, 0, -1));
    ASSERT_TRUE(pad.send("unplug"));
    // Still: the same place in captures a few frames apart.
    std::optional<Point> a, b;
    EXPECT_TRUE(wait_until(3s, [&] {
        a = hand(true);
        std::this_thread::sleep_for(50ms);
        b = hand(true);
        return a && b && *a == *b;
    }));
    EXPECT_GT(b ? b->y : 0, hand_min_y) << "the hand ran on to its limit";
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}
