#include "hands.h"

#include <allegro.h>

#include "playfield.h"

static constexpr double hand_speed = 3.0;
static constexpr double middle = 320.0;
static constexpr double right_edge = 640.0;
static constexpr double top = 200.0;
static constexpr double bottom = 480.0;
static constexpr int hand_color = 7;

// A held key sets one speed of one hand unless its opposite is held too.
struct Steer {
    Hand *hand;
    int held;
    int opposite;
    double Hand::*speed;
    double value;
};

// Where a hand may go; limits are on positions, which lie r_hand right of and
// below the drawn centre.
struct Area {
    Hand *hand;
    double min_x, max_x;
};

// Rows apply in order, each reading the keys afresh: if a key changes
// between two rows of a pair, the later row's value stands.
static const Steer steering[] = {
    {&left, KEY_A, KEY_D, &Hand::vx, -hand_speed},
    {&left, KEY_S, KEY_W, &Hand::vy, -hand_speed},
    {&left, KEY_D, KEY_A, &Hand::vx, +hand_speed},
    {&left, KEY_W, KEY_S, &Hand::vy, +hand_speed},
    {&right, KEY_J, KEY_L, &Hand::vx, -hand_speed},
    {&right, KEY_K, KEY_I, &Hand::vy, -hand_speed},
    {&right, KEY_L, KEY_J, &Hand::vx, +hand_speed},
    {&right, KEY_I, KEY_K, &Hand::vy, +hand_speed},
};

static const Area areas[] = {
    {&left, 2 * r_hand, middle},
    {&right, middle + 2 * r_hand, right_edge},
};

// Clamp a hand into its area.
static void limit_hand(const Area &a)
{
    Hand &h = *a.hand;
    if (h.x < a.min_x)
        h.x = a.min_x;
    if (h.x > a.max_x)
        h.x = a.max_x;
    if (h.y > bottom)
        h.y = bottom;
    if (h.y < top)
        h.y = top;
}

void move_hands()
{
    for (const Area &a : areas)
        show_circle(a.hand->x, a.hand->y, r_hand, r_hand, 0);

    // No momentum: a hand moves only while its keys are held.
    for (const Area &a : areas)
        a.hand->vx = a.hand->vy = 0.0;

    // key[] entries may be negative when held: test for non-zero.
    for (const Steer &s : steering)
        if (key[s.held] && !key[s.opposite])
            s.hand->*s.speed = s.value;

    for (const Area &a : areas) {
        a.hand->x += a.hand->vx;
        a.hand->y -= a.hand->vy;
        limit_hand(a);
    }

    for (const Area &a : areas)
        show_circle(a.hand->x, a.hand->y, r_hand, r_hand, hand_color);
}
