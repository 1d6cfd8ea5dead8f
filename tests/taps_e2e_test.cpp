// Quick taps on the real game in a private X server: each key pressed and
// let go in one request through XTEST, as on-screen keyboards, remote
// desktops and xdotool send them, well inside one of the game's frames.
// Built for the native game, and with JUGGLE_WINDOWS_EXE for juggle.exe
// under Wine.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <X11/extensions/XTest.h>

#include <optional>
#include <string>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

namespace {

#ifdef JUGGLE_WINDOWS_EXE
// The exe under Wine: its window is named after it, it starts and ends
// slower, and captures back to back would slow its drawing down. The ball
// colours are those of Microsoft's C runtime.
const Build tested{{JUGGLE_WINE_RUN, JUGGLE_WINDOWS_EXE},
                   "juggle.exe",
                   30s,
                   10s,
                   0xFF5555,
                   0x00AAAA,
                   40ms,
                   300ms};
// Each start of Wine takes seconds.
constexpr int starts = 3;
#else
const Build &tested = native;
constexpr int starts = 20;
#endif

// How long a tap may take to show on the hand: a guard against a hung game,
// not a measure.
constexpr Millis step_guard = 10s;
constexpr int taps = 10;

// Press and let go of a key in one flush: the server sends both events
// together, long before the game's next frame.
void tap(const GameWindow &w, KeySym sym)
{
    Display *dpy = w.display();
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

class TappedKeys : public GameTest {
protected:
    TappedKeys() : GameTest(tested) {}
};

}  // namespace

TEST(EscapeTap, EndsTheGameWithStatusZeroEveryTime)
{
    XServer server;
    for (int run = 0; run < starts; run++) {
        SCOPED_TRACE("start " + std::to_string(run + 1));
        GameProcess game(server.name().c_str(), tested.command);
        GameWindow window(server.display(), tested.window_class);
        ASSERT_TRUE(game_shows(window, game, tested));
        tap(window, XK_Escape);
        std::optional<int> status = game.wait_exit(tested.exit_timeout);
        ASSERT_TRUE(status) << "the tap of ESC did not end the game";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        ASSERT_EQ(WEXITSTATUS(*status), 0) << game.error_text();
        // The next game must not be taken for this one.
        ASSERT_TRUE(window.gone(5s)) << "the window outlived its game";
    }
}

TEST_F(TappedKeys, EachTapOfDMovesTheLeftHandOneStep)
{
    HandTrail hand(true, left_start);
    for (int i = 1; i <= taps; i++) {
        SCOPED_TRACE("tap " + std::to_string(i));
        tap(*window, XK_d);
        // Each tap waits for the last one's step, so that no two taps fall
        // between the same two frames, however slow the machine.
        std::optional<Point> at;
        wait_until(
            step_guard,
            [&] {
                at = hand.see(window->shot(0, 140, 319, 479));
                return at && at->x >= left_start.x + i * hand_step;
            },
            tested.pause);
        ASSERT_TRUE(at) << "the left hand no longer shows";
        ASSERT_EQ(at->x, left_start.x + i * hand_step);
        ASSERT_EQ(at->y, left_start.y);
    }
    // A few frames more, in which nothing holds D.
    std::this_thread::sleep_for(10 * tested.key_hold);
    std::optional<Point> at;
    ASSERT_TRUE(wait_for_shot(
        *window, step_guard, [&](const Shot &s) { return (at = hand.see(s)).has_value(); },
        tested.pause));
    EXPECT_EQ(at->x, left_start.x + taps * hand_step)
        << "the taps moved it " << at->x - left_start.x << " px";
    window->hold({XK_Escape}, tested.key_hold);
    expect_clean_exit();
}
