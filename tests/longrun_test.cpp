// Very long runs of the real hand and ball phases under random keys, with the
// game's invariants checked after every frame.
#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "contact.h"
#include "fixture.h"

class LongRun : public Game {
protected:
    // Play n frames with keys pressed and released at random moments.
    void play(long frames, unsigned seed)
    {
        static const int keys[] = {KEY_W, KEY_A, KEY_S, KEY_D, KEY_I, KEY_J, KEY_K, KEY_L};
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, 99);
        static Ball untouched[max_balls - balls_in_play];
        int last_count = timeunits;

        for (long f = 0; f < frames; f++) {
            for (int k : keys)
                if (pick(rng) < 4)  // a press or release every 25 frames or so
                    key[k] = !key[k];
            play_frame();

            ASSERT_GE(timeunits, last_count) << "frame " << f;
            last_count = timeunits;
            for (const Hand *h : {&left, &right}) {
                ASSERT_TRUE(h->y >= 200 && h->y <= 480) << "frame " << f;
            }
            ASSERT_TRUE(left.x >= 40 && left.x <= 320) << "frame " << f;
            ASSERT_TRUE(right.x >= 360 && right.x <= 640) << "frame " << f;
            for (int k = 0; k < balls_in_play; k++)
                check_ball(ball[k], f);
        }
        ASSERT_EQ(std::memcmp(&ball[balls_in_play], untouched, sizeof untouched), 0);
    }

    long contacts = 0;

    void check_ball(const Ball &b, long frame)
    {
        ASSERT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.vx) &&
                    std::isfinite(b.vy))
            << "frame " << frame;
        ASSERT_TRUE(b.color >= 1 && b.color <= 15 && b.color == std::trunc(b.color))
            << "frame " << frame;
        // Nothing after the throw changes the speed: sides only flip vx, and
        // a relaunched ball is far from any hand.
        for (const Hand *h : {&left, &right}) {
            if (distance(b.x, b.y, h->x, h->y) <= r_ball + r_hand) {
                ASSERT_NEAR(std::hypot(b.vx, b.vy), 7.5, 1e-9) << "frame " << frame;
                contacts++;
            }
        }
    }
};

TEST_F(LongRun, AMillionFramesOfRandomKeys)
{
    play(1000000, 20261215);
    EXPECT_GT(contacts, 1000)
        << "random keys should catch balls often enough to test the throws";
}

TEST_F(LongRun, PastTheFrameCounterMaximum)
{
    timeunits = INT_MAX - 1000;
    play(5000, 7);
    EXPECT_EQ(timeunits, INT_MAX);
    for (int k = 0; k < balls_in_play; k++)
        EXPECT_NE(ball[k].x, 320.0) << "ball " << k << " must be in play";
}
