#include "contact.h"

#include <cmath>

static constexpr double throw_speed = 7.5;

// Tested in this order: when both hands touch, the left hand's throw stands.
static const Hand *const hands_in_turn[] = {&right, &left};

double distance(double x1, double y1, double x2, double y2)
{
    return std::sqrt(std::pow(x1 - x2, 2) + std::pow(y1 - y2, 2));
}

double cd_circ_circ(double x1, double y1, double r1, double x2, double y2, double r2)
{
    if (distance(x1, y1, x2, y2) > r1 + r2)
        return no_contact;
    // Rows grow downward but angles count up the screen, hence y2 - y1.
    return std::atan2(y2 - y1, x1 - x2);
}

void rebound_ball(Ball &b)
{
    // Only the direction matters: the hand's own motion adds nothing, and the
    // ball stays where it is, so one still overlapping is thrown again next frame.
    for (const Hand *h : hands_in_turn) {
        double a = cd_circ_circ(b.x, b.y, r_ball, h->x, h->y, r_hand);
        if (a != no_contact) {
            b.vx = throw_speed * std::cos(a);
            b.vy = throw_speed * std::sin(a);
        }
    }
}
