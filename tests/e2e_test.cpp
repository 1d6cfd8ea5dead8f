// The built game in a real X server, driven by real key events and judged
// by the window's real pixels and the process's real exit status.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <thread>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

class InWindow : public GameTest {
protected:
    InWindow() : GameTest(native) {}
};

TEST_F(InWindow, OpensAtSixFortyByFourEightyWithTheFirstBallOnItsPath)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(server->display(), window->id(), &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);

    expect_first_balls_on_their_path(*window, native);
}

TEST_F(InWindow, HeldKeysSteerTheHandsUpToTheirLimits)
{
    expect_held_keys_reach_the_limits(*window, native);
}

TEST_F(InWindow, BothKeysOfAPairHoldThatAxisStill)
{
    window->press({XK_a, XK_d, XK_w, XK_s, XK_j, XK_l, XK_i, XK_k});
    std::this_thread::sleep_for(300ms);
    const bool still = wait_for_shot(
        *window, 1s, [](const Shot &s) { return hands_at(s, left_start, right_start); });
    // Hands at rest look the same whether the game saw the eight keys or
    // none: with one key of each pair let go, the other four must each steer
    // their hand, up and out, which fails if any of the eight was lost.
    window->release({XK_d, XK_s, XK_j, XK_k});
    const bool steered = wait_for_shot(*window, 3s, [](const Shot &s) {
        std::optional<Point> l = s.disc(rgb_grey, 0, 140, 319, 479);
        std::optional<Point> r = s.disc(rgb_grey, 320, 140, 639, 479);
        return l && r && l->x < left_start.x && l->y < left_start.y && r->x > right_start.x &&
               r->y < right_start.y;
    });
    window->release({XK_a, XK_w, XK_l, XK_i});
    EXPECT_TRUE(still) << "a hand moved with both keys of its pairs held";
    EXPECT_TRUE(steered) << "A, W, L and I held alone did not steer both hands up and out";
}

TEST_F(InWindow, EscapeEndsTheGameWithStatusZero)
{
    window->hold({XK_Escape}, 50ms);
    expect_clean_exit();
}

TEST_F(InWindow, CloseRequestEndsTheGameWithStatusZero)
{
    window->request_close();
    expect_clean_exit();
}

TEST_F(InWindow, LostDisplayEndsTheGameWithStatusOne)
{
    window->hold({XK_d, XK_l}, 100ms);
    server->kill_now();
    expect_lost_display_exit(*game);
}

TEST(NoDisplay, SaysWhyAndExitsWithOne)
{
    GameProcess game(nullptr);
    std::optional<int> status = game.wait_exit(hang_guard);
    ASSERT_TRUE(status) << "the game hung without a display";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    // Allegro gives no reason here: the message ends at the step.
    EXPECT_EQ(game.error_text(), "juggle: allegro_init (no display?) failed\n");
}
