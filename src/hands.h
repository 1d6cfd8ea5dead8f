// The hand phase of a frame.
#ifndef HANDS_H
#define HANDS_H

// Erase both hands, steer them by the held keys, keep them in their halves
// of the window and draw them again.
void move_hands();

#endif
