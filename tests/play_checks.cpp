#include "play_checks.h"

#include <sys/wait.h>

#include <thread>

using namespace std::chrono_literals;

const Build native{{JUGGLE_BINARY}, "allegro", 10s, 1s, rgb_yellow, rgb_green, 0ms, 200ms};

::testing::AssertionResult game_shows(GameWindow &w, GameProcess &game, const Build &b)
{
    if (!w.find(b.start_timeout))
        return ::testing::AssertionFailure()
               << "no game window appeared; " << (game.wait_exit(0ms) ? "the game ended: " : "")
               << game.error_text();
    if (!wait_for_shot(
            w, 5s, [](const Shot &s) { return hands_at(s, left_start, right_start); }, b.pause))
        return ::testing::AssertionFailure() << "the hands never showed at their start places";
    return ::testing::AssertionSuccess();
}

void GameTest::SetUp()
{
    server = std::make_unique<XServer>();
    prepare_server();
    game = std::make_unique<GameProcess>(server->name().c_str(), build.command);
    window = std::make_unique<GameWindow>(server->display(), build.window_class);
    ASSERT_TRUE(game_shows(*window, *game, build));
}

void GameTest::expect_clean_exit()
{
    std::optional<int> status = game->wait_exit(build.exit_timeout);
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << game->error_text();
}

void expect_first_balls_on_their_path(const GameWindow &w, const Build &b)
{
    int last = -1, sightings = 0;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && last < 60) {
        std::this_thread::sleep_for(b.pause);
        Shot s = w.shot();
        std::optional<Point> c = s.disc(b.first_ball);
        if (!c)
            continue;
        int n = flight_frame(*c);
        ASSERT_GE(n, 0) << "ball 0 off its path at " << c->x << "," << c->y;
        EXPECT_GE(n, last);
        EXPECT_FALSE(s.has(b.second_ball)) << "ball 1 showed in ball 0's frame " << n;
        last = n;
        sightings++;
    }
    EXPECT_GE(last, 60);
    EXPECT_GE(sightings, 5);

    Point second{};
    ASSERT_TRUE(wait_for_shot(
        w, 3s,
        [&](const Shot &s) {
            std::optional<Point> c = s.disc(b.second_ball);
            return c && (second = *c, true);
        },
        b.pause))
        << "ball 1 never appeared";
    EXPECT_GE(flight_frame(second), 0) << "ball 1 did not start at the launch point";
}

void expect_held_keys_reach_the_limits(const GameWindow &w, const Build &b)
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
        w.press(d.keys);
        auto there = [&](const Shot &s) { return hands_at(s, d.left, d.right); };
        bool reached = wait_for_shot(w, 3s, there, b.pause);
        // Held on past the limit: the hands must stay there.
        std::this_thread::sleep_for(b.key_hold);
        bool stayed = wait_for_shot(w, 1s, there, b.pause);
        w.release(d.keys);
        EXPECT_TRUE(reached) << d.what;
        EXPECT_TRUE(stayed) << d.what;
    }
}
