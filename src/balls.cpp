#include "balls.h"

#include "contact.h"
#include "playfield.h"

static constexpr int entry_gap = 100;  // frames between two balls' first appearance
static constexpr double right_side = 640.0;
static constexpr double left_side = r_ball;
static constexpr double lost_y = 10000.0;  // far below the window: relaunch

// One ball's whole step; it is finished before the next ball starts.
static void move_ball(Ball &b)
{
    // Erase one pixel wider than drawn so no rim is left behind.
    show_circle(b.x, b.y, r_ball, r_ball + 1.0, 0);

    b.vy -= gravity;
    b.x += b.vx;
    b.y -= b.vy;

    rebound_ball(b);

    // Only the direction turns, not the position: a ball still beyond a side
    // next frame turns again.
    if (b.x > right_side || b.x < left_side)
        b.vx = -b.vx;

    // The old place lies far below the window, so nothing is left to erase.
    if (b.y > lost_y)
        launch_ball(b);

    show_circle(b.x, b.y, r_ball, r_ball, b.color);
}

void move_balls()
{
    for (int k = 0; k < balls_in_play; k++)
        if (timeunits >= entry_gap * k)
            move_ball(ball[k]);
}
