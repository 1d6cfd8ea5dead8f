// Gamepads on the desktop: each pad's sticks, D-pad and face buttons hold
// the hands' keys in Allegro's key[], beside the keyboard.
#ifndef PADS_H
#define PADS_H

// Once a frame, before the hands move, once the keyboard and the window are
// up: start SDL's game controllers on the first call, take in pads plugged in
// or out since, and hold exactly the keys the pads push now (none while the
// window lacks the focus). With no pad it only asks SDL for news.
void read_pads();

// Let go of every key the pads hold and shut SDL's game controllers down; a
// later read_pads starts them again.
void stop_pads();

#endif
