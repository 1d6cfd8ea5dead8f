// The ball phase of a frame.
#ifndef BALLS_H
#define BALLS_H

// Erase, fall, move, rebound, turn, relaunch and draw every ball in play.
void move_balls();

#endif
