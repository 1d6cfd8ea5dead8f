#include <climits>
#include <cmath>
#include <set>

#include "fixture.h"

using Playfield = Game;

TEST_F(Playfield, FirstBallsGetLaunchStateAndTheUnseededColours)
{
    // What each C library's rand gives before any srand.
#if defined _WIN32
    const double colors[] = {12, 3, 5, 11, 15};  // Microsoft's C runtime
#elif defined __EMSCRIPTEN__
    const double colors[] = {1, 12, 6, 6, 4};  // Emscripten's musl
#else
    const double colors[] = {14, 2, 13, 11, 9};  // glibc
#endif
    for (int k = 0; k < balls_in_play; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ball[k].x, 320.0);
        EXPECT_EQ(ball[k].y, 100.0);
        EXPECT_EQ(ball[k].vx, 1.5);
        EXPECT_EQ(ball[k].vy, 0.0);
        EXPECT_EQ(ball[k].color, colors[k]);
    }
    EXPECT_EQ(ball[balls_in_play].color, 0.0);
}

TEST_F(Playfield, LaunchColoursCoverOneToFifteenAndNeverZero)
{
    std::set<double> seen;
    Ball b{};
    for (int i = 0; i < 1000; i++) {
        launch_ball(b);
        seen.insert(b.color);
    }
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_EQ(*seen.begin(), 1.0);
    EXPECT_EQ(*seen.rbegin(), 15.0);
}

TEST_F(Playfield, HandsStartAtRest)
{
    EXPECT_EQ(left.x, 200.0);
    EXPECT_EQ(left.y, 400.0);
    EXPECT_EQ(right.x, 440.0);
    EXPECT_EQ(right.y, 400.0);
    for (const Hand *h : {&left, &right}) {
        SCOPED_TRACE(h == &left ? "left" : "right");
        EXPECT_EQ(h->vx, 0.0);
        EXPECT_EQ(h->vy, 0.0);
    }
}

TEST_F(Playfield, FrameCounterStopsAtItsMaximum)
{
    timeunits = INT_MAX - 2;
    for (int i = 0; i < 5; i++)
        count_frame();
    EXPECT_EQ(timeunits, INT_MAX);
}

TEST_F(Playfield, AFrameMovesTheHandsThenTheBallsThenCountsIt)
{
    // Ball 0 beside the right hand, which the I key moves up 3 px into it: the
    // throw must come from the hand's new place, the ball show over the hand,
    // and ball 1, due at count 100, wait through the frame that reaches it.
    ball[0] = Ball{470.0, 400.0, 0.0, gravity, 6.0};
    key[KEY_I] = 1;
    timeunits = 99;
    play_frame();
    EXPECT_NEAR(ball[0].vy, -7.5 * 3 / std::hypot(30.0, 3.0), 1e-12);
    EXPECT_EQ(getpixel(screen, 435, 378), 6) << "the hand drawn over the ball";
    EXPECT_EQ(ball[1].x, 320.0) << "ball 1 moved in the frame that counted 100";
    EXPECT_EQ(timeunits, 100);
    play_frame();
    EXPECT_EQ(ball[1].x, 321.5);
}

struct CircleCase {
    double x, y, r, radius, color;
    int cx, cy, rad, pixel;
};

// Centre (trunc(x - r), trunc(y - r)), radius and colour truncated.
TEST_F(Playfield, ShowCircleCentresOnTheOffsetPosition)
{
    const CircleCase cases[] = {
        {320.0, 100.0, 20.0, 20.0, 14.0, 300, 80, 20, 14},  // a ball at launch
        {19.5, 240.0, 20.0, 20.0, 3.0, 0, 220, 20, 3},      // trunc(-0.5) = 0
        {20.9, 240.0, 20.0, 20.0, 3.0, 0, 220, 20, 3},
        {321.5, 100.1, 20.0, 21.0, 9.99, 301, 80, 21, 9},  // erase radius, colour truncated
    };
    for (const CircleCase &c : cases) {
        SCOPED_TRACE(c.x);
        clear_bitmap(screen);
        show_circle(c.x, c.y, c.r, c.radius, c.color);
        EXPECT_EQ(getpixel(screen, c.cx, c.cy), c.pixel);
        EXPECT_EQ(getpixel(screen, c.cx + c.rad, c.cy), c.pixel);
        EXPECT_EQ(getpixel(screen, c.cx + c.rad + 1, c.cy), 0);
        EXPECT_EQ(getpixel(screen, c.cx, c.cy - c.rad), c.pixel);
        EXPECT_EQ(getpixel(screen, c.cx, c.cy - c.rad - 1), 0);
    }
}
