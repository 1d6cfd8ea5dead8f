// Contact between a ball and the hands, and the throw that follows.
#ifndef CONTACT_H
#define CONTACT_H

#include "playfield.h"

// Returned by cd_circ_circ when the circles do not touch: outside -pi..pi.
constexpr double no_contact = -20.0;

// Euclidean distance between (x1, y1) and (x2, y2).
double distance(double x1, double y1, double x2, double y2);

// Direction (radians, y up the screen) from the second circle's centre to
// the first's when the circles touch or overlap, else no_contact.
double cd_circ_circ(double x1, double y1, double r1, double x2, double y2, double r2);

// Throw a ball that touches a hand away from that hand's centre; the right
// hand is tested first, so the left hand wins when both touch.
void rebound_ball(Ball &b);

#endif
