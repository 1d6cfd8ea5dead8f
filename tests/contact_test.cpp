/*
 * Checks the contact geometry on its own, then the throw built on it. The plain functions need no
 * game state, while the Rebound tests place the shared hands and pass rebound_ball a local ball.
 * The angle points from hand to ball, with up positive although window y grows downward, so its
 * cosine and sine give the direction of vx and vy.
 */
#include <cmath>

#include "contact.h"
#include "fixture.h"

static const double pi = std::acos(-1.0);

TEST(Distance, IsEuclidean)
{
    EXPECT_EQ(distance(0, 0, 3, 4), 5.0);
    EXPECT_EQ(distance(3, 4, 0, 0), 5.0);
    EXPECT_EQ(distance(-1, -1, -1, -1), 0.0);
}

struct Touch {
    const char *what;
    double x1, y1, r1, x2, y2, r2;
    double angle;
};

TEST(CdCircCirc, GivesTheDirectionFromSecondToFirstOrNoContact)
{
    // Contact includes the limit itself: radii of 20 and 20 touch at exactly 40. Equal centres
    // have no direction and must give 0.
    const Touch cases[] = {
        {"apart", 0, 0, 1, 5, 0, 1, no_contact},
        {"just over 40 apart", 0, 0, 20, 40.000001, 0, 20, no_contact},
        {"exactly 40 apart", 0, 0, 20, 40, 0, 20, pi},
        {"overlapping to the left", 0, 0, 20, 30, 0, 20, pi},
        {"ball above the hand", 300, 370, 20, 300, 400, 20, pi / 2},
        {"ball beside the hand", 330, 400, 20, 300, 400, 20, 0.0},
        {"ball below the hand", 300, 430, 20, 300, 400, 20, -pi / 2},
        {"same centre", 300, 400, 20, 300, 400, 20, 0.0},
    };
    for (const Touch &t : cases)
        EXPECT_DOUBLE_EQ(cd_circ_circ(t.x1, t.y1, t.r1, t.x2, t.y2, t.r2), t.angle) << t.what;
}

using Rebound = Game;

struct Throw {
    double bx, by;  // ball position; the left hand sits at (300, 400)
    double vx, vy;
};

// The incoming speed of (1.5, -4) must leave no trace: the throw replaces it and leaves the
// position alone.
TEST_F(Rebound, ThrowsAwayFromTheHandAtSevenAndAHalf)
{
    // Equal parts along both axes: 5.303 squared twice makes 56.25, the square of 7.5.
    const double s = 7.5 / std::sqrt(2.0);
    const Throw cases[] = {
        {300, 370, 0.0, 7.5},   // on top: straight up
        {330, 400, 7.5, 0.0},   // right side: to the right
        {300, 430, 0.0, -7.5},  // below: driven down
        {280, 420, -s, -s},     // lower left, diagonally
    };
    for (const Throw &t : cases) {
        SCOPED_TRACE(t.bx);
        // Parking both hands first keeps the right one out of reach, so the left one alone decides
        // the result.
        park_hands();
        left = Hand{300, 400, 0, 0};
        Ball b{t.bx, t.by, 1.5, -4.0, 5.0};
        rebound_ball(b);
        // A tolerance is needed because the cosine of a rounded pi / 2 is not exactly zero.
        EXPECT_NEAR(b.vx, t.vx, 1e-12);
        EXPECT_NEAR(b.vy, t.vy, 1e-12);
        EXPECT_NEAR(std::hypot(b.vx, b.vy), 7.5, 1e-12);
        EXPECT_EQ(b.x, t.bx);
        EXPECT_EQ(b.y, t.by);
    }
}

TEST_F(Rebound, LeavesAnUntouchedBallAlone)
{
    Ball b{300, 359.9, 1.5, -4.0, 5.0};  // 40.1 above the left hand
    // The right hand stays at its start place (440, 400), also out of reach.
    left = Hand{300, 400, 0, 0};
    rebound_ball(b);
    EXPECT_EQ(b.vx, 1.5);
    EXPECT_EQ(b.vy, -4.0);
}

TEST_F(Rebound, LeftHandWinsWhenBothTouch)
{
    left = Hand{300, 400, 0, 0};
    right = Hand{340, 400, 0, 0};
    Ball b{320, 400, 0, 0, 5.0};  // right hand alone would send it left
    rebound_ball(b);
    // Either hand is 20 away. A second throw by the right hand would leave -7.5 here, and adding
    // both would leave 0.
    EXPECT_EQ(b.vx, 7.5);
    EXPECT_EQ(b.vy, 0.0);
}
