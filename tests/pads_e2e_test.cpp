// The real game in a real X server with a gamepad plugged in below SDL: the
// test preloads pad_hook into the release binary (JUGGLE_PAD_PRELOAD: with
// the sanitizers' runtime first in a sanitized build), sends it commands and
// judges the window's pixels and the exit status.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

namespace {

constexpr int full = SDL_JOYSTICK_AXIS_MAX;

class PadInWindow : public GameTest {
protected:
    PadInWindow() : GameTest(with_pad) {}

    void SetUp() override
    {
        char dir[] = "/tmp/juggle-pad-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        const std::string fifo = folder + "/commands";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Read and write: writes never block or fail, whether or not the
        // game has opened its end yet.
        commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(commands, 0);
        with_pad.command = {"/usr/bin/env", "LD_PRELOAD=" JUGGLE_PAD_PRELOAD,
                            "JUGGLE_PAD_FIFO=" + fifo, JUGGLE_BINARY};
        GameTest::SetUp();
        send("plug");
    }

    void TearDown() override
    {
        close(commands);
        std::remove((folder + "/commands").c_str());
        rmdir(folder.c_str());
    }

    void send(const std::string &line) const
    {
        const std::string l = line + "\n";
        ASSERT_EQ(write(commands, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }

    void axis(SDL_GameControllerAxis a, int value) const
    {
        send("axis " + std::to_string(a) + " " + std::to_string(value));
    }

    void button(SDL_GameControllerButton b, bool down) const
    {
        send("button " + std::to_string(b) + " " + (down ? "1" : "0"));
    }

    // The hand, where a capture shows it whole in its half.
    std::optional<Point> hand(bool left_hand) const
    {
        const Shot s = window->shot();
        return left_hand ? s.disc(rgb_grey, 0, 140, 319, 479) : s.disc(rgb_grey, 320, 140, 639, 479);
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

    Build with_pad = native;
    std::string folder;
    int commands = -1;
};

}  // namespace

TEST_F(PadInWindow, SticksAndButtonsSteerEachHand)
{
    axis(SDL_CONTROLLER_AXIS_LEFTX, full);
    EXPECT_TRUE(moves(true, 1, 0)) << "left stick right";
    axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    axis(SDL_CONTROLLER_AXIS_RIGHTY, -full);
    EXPECT_TRUE(moves(false, 0, -1)) << "right stick up";
    axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    // The D-pad down and left together: both of the left hand's ways.
    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_TRUE(moves(true, -1, 1)) << "D-pad down and left";
    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    // The face button on the left: the right hand left, past its start.
    button(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_TRUE(moves(false, -1, -1)) << "face button X";
    button(SDL_CONTROLLER_BUTTON_X, false);
}

TEST_F(PadInWindow, UnpluggedWhileHeldTheHandStopsAndEscapeStillEndsTheGame)
{
    axis(SDL_CONTROLLER_AXIS_LEFTY, full);  // down
    ASSERT_TRUE(moves(true, 0, 1));
    send("unplug");
    // Still: the same place in captures a few frames apart.
    std::optional<Point> a, b;
    EXPECT_TRUE(wait_until(3s, [&] {
        a = hand(true);
        std::this_thread::sleep_for(50ms);
        b = hand(true);
        return a && b && *a == *b;
    }));
    EXPECT_LT(b ? b->y : 0, hand_max_y) << "the hand ran on to its limit";
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}
