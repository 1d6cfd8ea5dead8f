// The real game stopped by real signals, as a shell's Ctrl-C, a logout or a
// supervisor stops it: it must end by that very signal, without a core or a
// word, and leave alone the signals its parent asked it to ignore.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

static std::string sig_name(int sig)
{
    const char *abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : std::to_string(sig);
}

// A game on its own server, with its window found.
struct Session {
    XServer server;
    GameProcess game;
    GameWindow window;

    explicit Session(std::initializer_list<int> ignored = {})
        : game(server.name().c_str(), ignored), window(server.display())
    {
    }

    ::testing::AssertionResult ready() { return game_shows(window, game, native); }
};

// The game ended by this signal, with no core and nothing on standard
// error; still running after the hang guard, it is taken for hung.
static ::testing::AssertionResult ended_by(GameProcess &game, int sig)
{
    std::optional<int> status = game.wait_exit(hang_guard);
    if (!status)
        return ::testing::AssertionFailure()
               << "hung: still running " << hang_guard.count() << " ms after " << sig_name(sig);
    if (!WIFSIGNALED(*status))
        return ::testing::AssertionFailure() << "exited with status " << WEXITSTATUS(*status);
    if (WTERMSIG(*status) != sig || WCOREDUMP(*status))
        return ::testing::AssertionFailure()
               << "killed by " << sig_name(WTERMSIG(*status))
               << (WCOREDUMP(*status) ? " with a core" : "") << ", not by " << sig_name(sig);
    if (!game.error_text().empty())
        return ::testing::AssertionFailure() << "wrote: " << game.error_text();
    return ::testing::AssertionSuccess();
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheGameByThatSignalQuietly)
{
    Session s;
    ASSERT_TRUE(s.ready());
    // Mid-play: a key held, the balls in flight.
    s.window.press({XK_d});
    std::this_thread::sleep_for(200ms);
    kill(s.game.pid(), GetParam());
    EXPECT_TRUE(ended_by(s.game, GetParam()));
    s.window.release({XK_d});
}

INSTANTIATE_TEST_SUITE_P(Desktop, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return sig_name(info.param);
                         });

// Ctrl-\ asks for an immediate end with a core, and keeps meaning that.
TEST(QuitSignal, KeepsItsDefaultAction)
{
    // The core itself is not wanted here: the kill is what tells.
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    Session s;
    ASSERT_TRUE(s.ready());
    kill(s.game.pid(), SIGQUIT);
    EXPECT_TRUE(ended_by(s.game, SIGQUIT));
}

// As a background job of a shell script starts it.
TEST(IgnoredSignals, ChangeNothingAndEscapeStillEndsWithZero)
{
    Session s({SIGINT, SIGQUIT});
    ASSERT_TRUE(s.ready());
    for (int sig : {SIGINT, SIGQUIT, SIGINT, SIGQUIT}) {
        kill(s.game.pid(), sig);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(s.game.wait_exit(300ms)) << "an ignored signal ended the game";

    // Still playing: the frame loop reads the keys and draws.
    s.window.press({XK_d});
    const bool moved = wait_for_shot(s.window, 2s, [](const Shot &sh) {
        std::optional<Point> c = sh.disc(rgb_grey, 0, 140, 320, 479);
        return c && c->x > left_start.x;
    });
    s.window.release({XK_d});
    EXPECT_TRUE(moved) << "the left hand no longer follows D";

    s.window.hold({XK_Escape}, 50ms);
    std::optional<int> status = s.game.wait_exit(native.exit_timeout);
    ASSERT_TRUE(status) << "ESC did not end the game";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by " << sig_name(WTERMSIG(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(s.game.error_text(), "");
}

// Environment value as a number, or the fallback.
static unsigned long env_or(const char *name, unsigned long fallback)
{
    const char *v = std::getenv(name);
    return v ? std::strtoul(v, nullptr, 10) : fallback;
}

// Each run a fresh game on one shared server, stopped by SIGINT or SIGTERM
// at a random moment of play, now and then with a key held. Replay a failure
// with JUGGLE_SIGNAL_SEED set to the printed seed.
TEST(SignalLoop, EveryRandomStopEndsByItsSignal)
{
    const unsigned long seed = env_or("JUGGLE_SIGNAL_SEED", std::random_device{}());
    const unsigned long runs = env_or("JUGGLE_SIGNAL_RUNS", 100);
    std::printf("signal loop: seed %lu, %lu runs\n", seed, runs);
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    std::uniform_int_distribution<int> delay_ms(0, 700), coin(0, 1), key_of(0, 7);
    static const KeySym keys[] = {XK_w, XK_a, XK_s, XK_d, XK_i, XK_j, XK_k, XK_l};

    XServer server;
    int per_signal[2] = {0, 0};
    Millis slowest{0};
    const auto start = Clock::now();
    for (unsigned long run = 0; run < runs; run++) {
        const int which = coin(rng);
        const int sig = which ? SIGTERM : SIGINT;
        const Millis delay(delay_ms(rng));
        const bool with_key = coin(rng);
        const KeySym key = keys[key_of(rng)];

        GameProcess game(server.name().c_str());
        GameWindow window(server.display());
        ASSERT_TRUE(window.find(10s)) << "run " << run << ": no window";
        if (with_key)
            window.press({key});
        std::this_thread::sleep_for(delay);
        kill(game.pid(), sig);
        const auto sent = Clock::now();
        ASSERT_TRUE(ended_by(game, sig))
            << "run " << run << " of seed " << seed << ", " << delay.count() << " ms in";
        slowest = std::max(slowest, std::chrono::duration_cast<Millis>(Clock::now() - sent));
        if (with_key)
            window.release({key});
        per_signal[which]++;
        // The next game must not be taken for this one.
        ASSERT_TRUE(window.gone(5s)) << "run " << run << ": the window outlived its game";
    }
    std::printf("signal loop: %lu runs clean (%d SIGINT, %d SIGTERM) in %.1f s, slowest "
                "end %lld ms after its signal\n",
                runs, per_signal[0], per_signal[1],
                std::chrono::duration<double>(Clock::now() - start).count(),
                static_cast<long long>(slowest.count()));
}
