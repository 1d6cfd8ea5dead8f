// The built game in a real X server, driven by real key events and judged
// by the window's real pixels and the process's real exit status.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <cmath>
#include <memory>
#include <thread>

#include "x11_harness.h"

using namespace std::chrono_literals;

// A fresh server and game for every test, with the window found.
class InWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<XServer>();
        game = std::make_unique<GameProcess>(server->name().c_str());
        window = std::make_unique<GameWindow>(server->display());
        ASSERT_TRUE(window->find(10s)) << "no game window appeared";
        ASSERT_TRUE(wait_for_shot(*window, 5s, [](const Shot &s) {
            return hands_at(s, left_start, right_start);
        })) << "the hands never showed at their start places";
    }

    void expect_clean_exit(Millis within)
    {
        std::optional<int> status = game->wait_exit(within);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }

    std::unique_ptr<XServer> server;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<GameWindow> window;
};

TEST_F(InWindow, OpensAtSixFortyByFourEightyWithTheFirstBallOnItsPath)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(server->display(), window->id(), &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);

    // Ball 0 alone until frame 100: every sighting lies on its free path,
    // later than the one before, and no green ball 1 shows meanwhile.
    int last = -1, sightings = 0;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && last < 60) {
        Shot s = window->shot();
        std::optional<Point> c = s.disc(rgb_yellow);
        if (!c)
            continue;
        int n = flight_frame(*c);
        ASSERT_GE(n, 0) << "yellow ball off its path at " << c->x << "," << c->y;
        EXPECT_GE(n, last);
        EXPECT_FALSE(s.has(rgb_green)) << "ball 1 showed in ball 0's frame " << n;
        last = n;
        sightings++;
    }
    EXPECT_GE(last, 60);
    EXPECT_GE(sightings, 5);

    Point green{};
    ASSERT_TRUE(wait_for_shot(*window, 3s, [&](const Shot &s) {
        std::optional<Point> c = s.disc(rgb_green);
        return c && (green = *c, true);
    })) << "ball 1 never appeared";
    EXPECT_GE(flight_frame(green), 0) << "ball 1 did not start at the launch point";
}

struct Drive {
    const char *what;
    std::initializer_list<KeySym> keys;
    Point left, right;
};

TEST_F(InWindow, HeldKeysSteerTheHandsUpToTheirLimits)
{
    const Drive drives[] = {
        {"up and out", {XK_w, XK_a, XK_i, XK_l}, {20, 180}, {620, 180}},
        {"down and in", {XK_s, XK_d, XK_k, XK_j}, {300, 460}, {340, 460}},
    };
    for (const Drive &d : drives) {
        window->press(d.keys);
        bool reached = wait_for_shot(
            *window, 3s, [&](const Shot &s) { return hands_at(s, d.left, d.right); });
        // Held on past the limit: the hands must stay there.
        std::this_thread::sleep_for(200ms);
        bool stayed = wait_for_shot(
            *window, 1s, [&](const Shot &s) { return hands_at(s, d.left, d.right); });
        window->release(d.keys);
        EXPECT_TRUE(reached) << d.what;
        EXPECT_TRUE(stayed) << d.what;
    }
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
    expect_clean_exit(1s);
}

TEST_F(InWindow, CloseRequestEndsTheGameWithStatusZero)
{
    window->request_close();
    expect_clean_exit(1s);
}

TEST_F(InWindow, LostDisplayEndsTheGameAtOnce)
{
    window->hold({XK_d, XK_l}, 100ms);
    server->kill_now();
    std::optional<int> status = game->wait_exit(2s);
    ASSERT_TRUE(status) << "the game outlived its display by 2 s";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(game->error_text().find("lost the connection to the display"), std::string::npos)
        << game->error_text();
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
