#include "playfield.h"

#include <allegro.h>

#include <climits>
#include <cstdlib>

#include "balls.h"
#include "hands.h"

static constexpr double launch_x = 320.0;
static constexpr double launch_y = 100.0;
static constexpr double launch_vx = 1.5;
static constexpr int ball_colors = 15;  // palette 1..15: never 0, the erase colour

static constexpr double left_start_x = 200.0;
static constexpr double right_start_x = 440.0;
static constexpr double hands_start_y = 400.0;

Ball ball[max_balls];
Hand left;
Hand right;
int timeunits = 0;

void launch_ball(Ball &b)
{
    b.x = launch_x;
    b.y = launch_y;
    b.vx = launch_vx;
    b.vy = 0.0;
    b.color = std::rand() % ball_colors + 1;
}

void set_balls()
{
    for (int k = 0; k < balls_in_play; k++)
        launch_ball(ball[k]);
}

void set_hands()
{
    left = Hand{left_start_x, hands_start_y, 0.0, 0.0};
    right = Hand{right_start_x, hands_start_y, 0.0, 0.0};
}

void count_frame()
{
    // Signed overflow is undefined; the ball schedule only needs the counter
    // to stay high once it got there, so it simply stops at the top.
    if (timeunits < INT_MAX)
        timeunits++;
}

void play_frame()
{
    // Balls drawn after the hands show over them and meet each hand where it
    // is drawn this frame; the first frame's balls see the count at 0.
    move_hands();
    move_balls();
    count_frame();
}

void show_circle(double x, double y, double r, double radius, double color)
{
    // The position marks the lower-right corner of the bounding square, so
    // the centre is offset by the object's own radius; casts truncate toward 0.
    circlefill(screen, static_cast<int>(x - r), static_cast<int>(y - r),
               static_cast<int>(radius), static_cast<int>(color));
}
