/*
 * Steers the two hands through the shared key array and checks where move_hands puts and draws
 * them. Each case starts from a fresh setup, with the left hand at (200, 400), the right at (440,
 * 400) and no key down. Hands are drawn 20 pixels left of and above their stored positions, as
 * discs of radius 20.
 */
#include <initializer_list>

#include "fixture.h"

using Hands = Game;

struct Steering {
    // This only refers to the braced list. Aggregate initialisation keeps that list alive as long
    // as cases; a constructor taking it would leave held dangling.
    std::initializer_list<int> held;
    double left_dx, left_dy, right_dx, right_dy;
};

TEST_F(Hands, HeldKeysMoveThreePixelsAndOppositesCancel)
{
    const Steering cases[] = {
        {{}, 0, 0, 0, 0},
        {{KEY_A}, -3, 0, 0, 0},
        {{KEY_D}, 3, 0, 0, 0},
        {{KEY_W}, 0, -3, 0, 0},
        {{KEY_S}, 0, 3, 0, 0},
        {{KEY_J}, 0, 0, -3, 0},
        {{KEY_L}, 0, 0, 3, 0},
        {{KEY_I}, 0, 0, 0, -3},
        {{KEY_K}, 0, 0, 0, 3},
        {{KEY_A, KEY_D}, 0, 0, 0, 0},
        {{KEY_W, KEY_S}, 0, 0, 0, 0},
        {{KEY_J, KEY_L}, 0, 0, 0, 0},
        {{KEY_I, KEY_K}, 0, 0, 0, 0},
        {{KEY_W, KEY_D, KEY_K, KEY_J}, 3, -3, -3, 3},
        {{KEY_A, KEY_D, KEY_S, KEY_I}, 0, 3, 0, -3},
    };
    for (const Steering &c : cases) {
        // Without this, keys held and distance moved in one case would carry over into the next.
        SetUp();
        for (int k : c.held)
            key[k] = -1;  // a real key press can read as a negative char
        move_hands();
        EXPECT_EQ(left.x, 200 + c.left_dx);
        EXPECT_EQ(left.y, 400 + c.left_dy);
        EXPECT_EQ(right.x, 440 + c.right_dx);
        EXPECT_EQ(right.y, 400 + c.right_dy);
    }
}

struct Limit {
    const char *what;
    Hand *hand;
    double x, y;
    int held;
    double after_x, after_y;
};

TEST_F(Hands, StayInTheirHalvesOfTheWindow)
{
    // A step that would pass a limit ends on it: 41 - 3 is 38, which becomes 40. The left hand's x
    // runs from 40 to 320 and the right's from 360 to 640, so the drawn discs meet at the middle
    // line but do not cross it.
    const Limit cases[] = {
        {"left, overshoot at the left side", &left, 41, 300, KEY_A, 40, 300},
        {"left at the middle line", &left, 320, 300, KEY_D, 320, 300},
        {"left at the top", &left, 200, 201, KEY_W, 200, 200},
        {"left at the bottom", &left, 200, 479, KEY_S, 200, 480},
        {"right at the middle line", &right, 360, 300, KEY_J, 360, 300},
        {"right, overshoot at the right side", &right, 639, 300, KEY_L, 640, 300},
        {"right at the top", &right, 500, 200, KEY_I, 500, 200},
        {"right, overshoot at the bottom", &right, 500, 478, KEY_K, 500, 480},
    };
    for (const Limit &c : cases) {
        // The setup must come before the hand is placed, since it moves both hands back to their
        // start.
        SetUp();
        SCOPED_TRACE(c.what);
        *c.hand = Hand{c.x, c.y, 0, 0};
        key[c.held] = 1;
        move_hands();
        EXPECT_EQ(c.hand->x, c.after_x);
        EXPECT_EQ(c.hand->y, c.after_y);
    }
}

TEST_F(Hands, EraseTheOldPlaceAndDrawTheNewInGrey)
{
    // With no key held the hands are still drawn. Pixel 200 is the left disc's right rim, 180 +
    // 20.
    move_hands();
    EXPECT_EQ(getpixel(screen, 180, 380), 7);
    EXPECT_EQ(getpixel(screen, 420, 380), 7);
    EXPECT_EQ(getpixel(screen, 200, 380), 7);

    key[KEY_A] = 1;
    move_hands();  // left hand's drawn centre goes from (180, 380) to (177, 380)
    // The rim has moved to 197, so 200 shows whether the old disc was erased.
    EXPECT_EQ(getpixel(screen, 200, 380), 0);
    EXPECT_EQ(getpixel(screen, 197, 380), 7);
    EXPECT_EQ(getpixel(screen, 420, 380), 7);
}

TEST_F(Hands, HeldLongEnoughStopAtTheirLimits)
{
    key[KEY_W] = key[KEY_A] = key[KEY_K] = key[KEY_L] = 1;
    // The longest way is 200 pixels, 67 steps of 3, so the remaining frames push against the
    // limits.
    for (int i = 0; i < 200; i++)
        move_hands();
    EXPECT_EQ(left.x, 40.0);
    EXPECT_EQ(left.y, 200.0);
    EXPECT_EQ(right.x, 640.0);
    EXPECT_EQ(right.y, 480.0);
    EXPECT_EQ(getpixel(screen, 20, 180), 7);
    EXPECT_EQ(getpixel(screen, 620, 460), 7);
}
