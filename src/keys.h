// Who holds each key of Allegro's key[] on the desktop: the keyboard, the
// gamepads, and a quick tap kept for one frame. This module alone owns
// Allegro's low-level keyboard callback and passes each key on to full
// screen's switch keys; the hands read key[] as they always have.
#ifndef KEYS_H
#define KEYS_H

// Any time after allegro_init: take Allegro's keyboard callback, the keys
// held now counting as the keyboard's.
void start_keys();

// Give Allegro's keyboard callback back and forget who holds what.
void stop_keys();

// The gamepads' part of key k: held or let go.
void hold_key_by_pads(int k, bool held);

// Before a frame reads key[]: hold down every key pressed since the last
// frame began, even one already let go, for this frame's reads.
void hold_taps();

// After a frame's reads: let go of the taps that hold_taps held.
void let_go_taps();

#endif
