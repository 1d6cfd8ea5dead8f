// The real game under a minute or more of random key presses: it must stay
// alive, keep its memory flat and still end cleanly on ESC.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

// Resident memory of a process in kB, from /proc.
static long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    long kb = -1;
    while (status >> field)
        if (field == "VmRSS:" && status >> kb)
            break;
    return kb;
}

TEST(Soak, RandomKeysForAMinute)
{
    const char *env = std::getenv("JUGGLE_SOAK_SECONDS");
    const int seconds = env ? std::atoi(env) : 60;
    XServer server;
    GameProcess game(server.name().c_str());
    GameWindow window(server.display());
    ASSERT_TRUE(window.find(10s));

    // Let the first balls enter and every lazy allocation happen first.
    std::this_thread::sleep_for(5s);
    const long before = resident_kb(game.pid());
    ASSERT_GT(before, 0);

    static const KeySym keys[] = {XK_w, XK_a, XK_s, XK_d, XK_i, XK_j, XK_k, XK_l};
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> key_of(0, 7), hold_ms(20, 300), gap_ms(0, 50);
    long presses = 0, peak = before;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        KeySym a = keys[key_of(rng)], b = keys[key_of(rng)];
        window.hold({a, b}, Millis(hold_ms(rng)));
        std::this_thread::sleep_for(Millis(gap_ms(rng)));
        presses++;
        ASSERT_FALSE(game.wait_exit(0ms)) << "the game ended under random keys";
        peak = std::max(peak, resident_kb(game.pid()));
    }
    const long after = resident_kb(game.pid());
    std::printf("soak: %d s, %ld key pairs, resident %ld kB -> %ld kB (peak %ld kB)\n", seconds,
                presses, before, after, peak);
    EXPECT_LE(peak - before, 256) << "resident memory grew";

    window.hold({XK_Escape}, 50ms);
    std::optional<int> status = game.wait_exit(native.exit_timeout);
    ASSERT_TRUE(status) << "ESC did not end the game after the soak";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}
