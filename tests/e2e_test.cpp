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
    const std::initializer_list<KeySym> all = {XK_a, XK_d, XK_w, XK_s, XK_j, XK_l, XK_i, XK_k};
    window->press(all);
    std::this_thread::sleep_for(300ms);
    bool still = wait_for_shot(
        *window, 1s, [](const Shot &s) { return hands_at(s, left_start, right_start); });
    window->release(all);
    EXPECT_TRUE(still);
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

TEST_F(InWindow, LostDisplayEndsTheGameAtOnce)
{
    window->hold({XK_d, XK_l}, 100ms);
    server->kill_now();
    expect_lost_display_exit(*game);
}

TEST(NoDisplay, SaysWhyAndExitsWithOne)
{
    GameProcess game(nullptr);
    std::optional<int> status = game.wait_exit(5s);
    ASSERT_TRUE(status) << "the game hung without a display";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(game.error_text().find("juggle: allegro_init"), std::string::npos)
        << game.error_text();
}
