// Who the X11 window belongs to, told the way desktops ask: the class the
// menu entry names, the game's icon, the process and the machine it runs on.
// A dock then shows the running game under its own entry and icon.
#ifndef IDENTITY_X11_H
#define IDENTITY_X11_H

// After allegro_init, which makes the window, and before set_gfx_mode shows
// it: the window's class, icons, process id and machine, so that the window
// manager knows them all when the window first appears.
void name_window();

#endif
