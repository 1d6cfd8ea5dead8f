// The game's whole state: tuning values, the frame counter, the ball table
// and the two hands, plus the one rule by which any of them is shown.
#ifndef PLAYFIELD_H
#define PLAYFIELD_H

// A ball: position and speed in pixels (per frame); vy counts up the window.
struct Ball {
    double x, y, vx, vy;
    double color;  // palette index 1..15, truncated when drawn
};

// A hand: the speeds carry only the current frame's keys.
struct Hand {
    double x, y, vx, vy;
};

constexpr int max_balls = 100;  // size of the table; only the first balls_in_play are used
constexpr int balls_in_play = 5;

constexpr double r_ball = 20.0;
constexpr double r_hand = 20.0;
constexpr double gravity = 0.1;

extern Ball ball[max_balls];
extern Hand left;
extern Hand right;
extern int timeunits;

// Give balls 0..4 their launch state, one colour draw each, in index order.
void set_balls();

// Put one ball back at the launch point with a newly drawn colour.
void launch_ball(Ball &b);

// Put both hands at their start places, at rest.
void set_hands();

// Advance the frame counter, holding it at its maximum.
void count_frame();

// One frame's work, in the game's order: the hand phase, the ball phase,
// then the frame counter.
void play_frame();

// Draw a filled circle for an object of radius r at (x, y), the lower-right
// corner of its bounding square; radius and colour are truncated.
void show_circle(double x, double y, double r, double radius, double color);

#endif
