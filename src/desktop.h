// The desktop's part of the frame's edges, the same on X11 and Windows:
// keys, gamepads and full screen. The platform file calls these around
// its own work, and supplies the two input functions at the end.
#ifndef DESKTOP_H
#define DESKTOP_H

// Right after allegro_init: take Allegro's keyboard callback.
void start_desktop();

// At the start of a frame, once the platform has taken in the events that
// came: switch full screen as asked, read the pads, hold off the library's
// input and hold the keys tapped since the last frame for this one's reads.
void begin_desktop_frame();

// After the frame's reads and drawing: let the taps and the library's input
// go, and show in full screen what the frame drew.
void end_desktop_frame();

// Before allegro_exit, the frame loop left (maybe in the middle of a
// frame): let the library's input go and give it back its screen.
void leave_desktop();

// After allegro_exit: stop the pads and give the keyboard callback back.
void stop_desktop();

// Supplied by the platform file: keep the library's own input thread from
// writing key[] until let_input_in. A frame's key reads then never see a
// key between the library's write and the keyboard callback that puts back
// what a pad or a tap still holds, and every press that comes during them
// is the next frame's.
void hold_input_off();
void let_input_in();

#endif
