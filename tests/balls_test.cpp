/*
 * Flies the balls frame by frame and checks their positions, speeds and pixels. Tests prepare the
 * shared ball table, hands and frame counter, call move_balls, then read the table or the screen.
 * Window y grows downward while a positive vy means upward, so a falling ball has a negative vy. A
 * ball is drawn 20 pixels left of and above its stored position.
 */
#include <cstring>

#include "fixture.h"

class Balls : public Game {
protected:
    void SetUp() override
    {
        // The base setup puts the hands at their start places, so parking must come after it.
        Game::SetUp();
        park_hands();
    }

    // Frames of ball 0's flight until pred first holds, or -1 within limit.
    template <class Pred>
    static int first_frame(Pred pred, int limit = 1000)
    {
        // Nothing advances timeunits here, so from a fresh setup only ball 0 flies. pred is asked
        // after each move, so the starting state never counts.
        for (int n = 1; n <= limit; n++) {
            move_balls();
            if (pred(ball[0]))
                return n;
        }
        return -1;
    }
};

TEST_F(Balls, FirstFrameFallsAndDriftsFromTheLaunchPoint)
{
    move_balls();
    EXPECT_DOUBLE_EQ(ball[0].vy, -0.1);
    EXPECT_DOUBLE_EQ(ball[0].x, 321.5);
    EXPECT_DOUBLE_EQ(ball[0].y, 100.1);
    const int color = static_cast<int>(ball[0].color);
    EXPECT_EQ(getpixel(screen, 301, 80), color);
    EXPECT_EQ(getpixel(screen, 321, 80), color);
    EXPECT_EQ(getpixel(screen, 280, 80), 0);  // ball 0 alone: nothing at the launch place
    for (int k = 1; k < balls_in_play; k++)
        EXPECT_EQ(ball[k].x, 320.0) << k;
}

TEST_F(Balls, EnterOneHundredFramesApart)
{
    for (int k = 1; k < balls_in_play; k++) {
        // Moving before counting makes the last move here run at 100 * k - 1, one frame before
        // ball k may start.
        while (timeunits < 100 * k) {
            move_balls();
            count_frame();
        }
        EXPECT_EQ(ball[k].x, 320.0) << "ball " << k << " waits before frame " << 100 * k;
        EXPECT_EQ(ball[k - 1].x != 320.0, true) << "ball " << k - 1 << " is already flying";
        move_balls();
        count_frame();
        EXPECT_EQ(ball[k].x, 321.5) << "ball " << k << " starts at frame " << 100 * k;
    }
}

TEST_F(Balls, FreeFlightLeavesTheWindowTurnsFarBelowAndIsRelaunched)
{
    // After n frames the fall is 0.1 * n * (n + 1) / 2: 374.1 pixels at 86 and 382.8 at 87, the
    // first beyond the 380 needed.
    EXPECT_EQ(first_frame([](const Ball &b) { return b.y > 480; }), 87);
    SetUp();
    // At 1.5 a frame, x is 639.5 after 213 frames and 641 after 214, the first value past 640.
    EXPECT_EQ(first_frame([](const Ball &b) { return b.vx < 0; }), 214);
    EXPECT_DOUBLE_EQ(ball[0].x, 641.0);
    SetUp();
    // The loss line at 10000 lies 9900 below the launch: 444 frames fall 9879 pixels, 445 fall
    // 9923.5.
    EXPECT_EQ(first_frame([](const Ball &b) { return b.y == 100.0; }), 445);
    EXPECT_EQ(ball[0].x, 320.0);
    EXPECT_EQ(ball[0].vx, 1.5);
    EXPECT_EQ(ball[0].vy, 0.0);
}

// Sides are tested after the move: 639 with vx 1 lands exactly on 640 and keeps its speed, while
// 640 plus 1e-9 turns.
struct Edge {
    const char *what;
    double x, y, vx, vy;  // before the frame; vy 0.1 cancels this frame's gravity
    double after_vx;
    bool relaunched;
};

TEST_F(Balls, SidesAndLossAreStrict)
{
    const Edge cases[] = {
        // Arriving with a speed: a turn on the side itself would flip its sign.
        {"exactly at the right side", 639.0, 300.0, 1.0, 0.1, 1.0, false},
        {"just past the right side", 640.0, 300.0, 1e-9, 0.1, -1e-9, false},
        {"exactly at the left side", 21.0, 300.0, -1.0, 0.1, -1.0, false},
        {"just past the left side", 20.0, 300.0, -1e-9, 0.1, 1e-9, false},
        {"beyond a side, turned back again", 700.0, 300.0, -2.0, 0.1, 2.0, false},
        {"exactly at the loss line", 400.0, 10000.0, 0.0, 0.1, 0.0, false},
        {"just past the loss line", 400.0, 10000.5, 0.0, 0.1, 1.5, true},
    };
    for (const Edge &e : cases) {
        SCOPED_TRACE(e.what);
        ball[0] = Ball{e.x, e.y, e.vx, e.vy, 4.0};
        move_balls();
        EXPECT_EQ(ball[0].vx, e.after_vx);
        EXPECT_EQ(ball[0].y == 100.0, e.relaunched);
    }
}

TEST_F(Balls, RelaunchDrawsANewColourAtTheLaunchPointInTheSameFrame)
{
    // Seeding twice with the same value lets the relaunch draw the very number predicted here.
    std::srand(7);
    const int expected = std::rand() % 15 + 1;
    std::srand(7);
    // The old colour must differ from the expected one, or a relaunch that kept it would pass.
    ball[0] = Ball{400.0, 10001.0, 0.0, 0.1, expected == 1 ? 2.0 : 1.0};
    move_balls();
    EXPECT_EQ(ball[0].color, expected);
    EXPECT_EQ(getpixel(screen, 300, 80), expected);
}

TEST_F(Balls, EraseIsOnePixelWiderThanTheBall)
{
    // A background other than 0 makes the erased area visible; its radius of 21 reaches x 279 but
    // not 278.
    clear_to_color(screen, 5);
    move_balls();                             // ball 0 moves from centre (300, 80) to (301, 80)
    EXPECT_EQ(getpixel(screen, 279, 80), 0);  // rim of the erase circle
    EXPECT_EQ(getpixel(screen, 278, 80), 5);
    EXPECT_EQ(getpixel(screen, 301, 80), static_cast<int>(ball[0].color));
}

TEST_F(Balls, ContactComesBeforeTheSideTestInTheSameFrame)
{
    left = Hand{300, 400, 0, 0};
    ball[0] = Ball{300.0, 369.0, 0.0, -0.9, 6.0};  // falls 1 pixel onto the hand
    move_balls();
    EXPECT_EQ(ball[0].y, 370.0);
    EXPECT_NEAR(ball[0].vy, 7.5, 1e-12);
    EXPECT_EQ(getpixel(screen, 280, 350), 6);  // drawn after the throw, in place
}

TEST_F(Balls, TableBeyondTheFirstFiveIsNeverTouched)
{
    // Static storage starts as all zero bytes, matching the table that the base setup cleared.
    static Ball zero[max_balls - balls_in_play];
    for (int i = 0; i < 3000; i++) {
        key[KEY_W] = key[KEY_L] = (i / 50) % 2;
        play_frame();
    }
    EXPECT_EQ(std::memcmp(&ball[balls_in_play], zero, sizeof zero), 0);
}
