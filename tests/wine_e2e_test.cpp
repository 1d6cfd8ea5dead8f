// The Windows build, juggle.exe, under Wine in a private X server: the same
// window, drawing, keys and exit statuses as the native game.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <memory>
#include <thread>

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

// A fresh server and game for every test, with the window found.
class UnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<XServer>();
        game = std::make_unique<GameProcess>(
            server->name().c_str(),
            std::vector<std::string>{JUGGLE_WINE_RUN, JUGGLE_WINDOWS_EXE});
        // Wine gives the window the exe's name as its class.
        window = std::make_unique<GameWindow>(server->display(), "juggle.exe");
        ASSERT_TRUE(window->find(start_timeout)) << "no game window appeared";
        ASSERT_TRUE(wait_for_shot(
            *window, 5s, [](const Shot &s) { return hands_at(s, left_start, right_start); },
            between_shots))
            << "the hands never showed at their start places";
    }

    void expect_clean_exit()
    {
        std::optional<int> status = game->wait_exit(exit_timeout);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << game->error_text();
    }

    std::unique_ptr<XServer> server;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<GameWindow> window;
};

TEST_F(UnderWine, OpensAtSixFortyByFourEightyWithTheFirstBallOnItsPath)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(server->display(), window->id(), &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);

    // Ball 0 alone until frame 100: every sighting lies on its free path,
    // later than the one before, and ball 1 does not show meanwhile.
    int last = -1, sightings = 0;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && last < 60) {
        std::this_thread::sleep_for(between_shots);
        Shot s = window->shot();
        std::optional<Point> c = s.disc(rgb_light_red);
        if (!c)
            continue;
        int n = flight_frame(*c);
        ASSERT_GE(n, 0) << "ball 0 off its path at " << c->x << "," << c->y;
        EXPECT_GE(n, last);
        EXPECT_FALSE(s.has(rgb_cyan)) << "ball 1 showed in ball 0's frame " << n;
        last = n;
        sightings++;
    }
    EXPECT_GE(last, 60);
    EXPECT_GE(sightings, 5);

    Point second{};
    ASSERT_TRUE(wait_for_shot(
        *window, 3s,
        [&](const Shot &s) {
            std::optional<Point> c = s.disc(rgb_cyan);
            return c && (second = *c, true);
        },
        between_shots))
        << "ball 1 never appeared";
    EXPECT_GE(flight_frame(second), 0) << "ball 1 did not start at the launch point";
}

TEST_F(UnderWine, HeldKeysSteerTheHandsUpToTheirLimits)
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
        window->press(d.keys);
        bool reached = wait_for_shot(
            *window, 3s, [&](const Shot &s) { return hands_at(s, d.left, d.right); },
            between_shots);
        // Held on past the limit: the hands must stay there.
        std::this_thread::sleep_for(key_hold);
        bool stayed = wait_for_shot(
            *window, 1s, [&](const Shot &s) { return hands_at(s, d.left, d.right); },
            between_shots);
        window->release(d.keys);
        EXPECT_TRUE(reached) << d.what;
        EXPECT_TRUE(stayed) << d.what;
    }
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
