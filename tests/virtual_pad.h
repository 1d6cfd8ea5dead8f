// A gamepad where none can be plugged in: one of SDL's own virtual game
// controllers. Only the device below SDL is stood in for; SDL's mapping,
// its updates and hot plugging are the real ones.
#ifndef VIRTUAL_PAD_H
#define VIRTUAL_PAD_H

#include <SDL.h>

#include <cmath>

// Plug a pad in (SDL must be running): its joystick, through which it is
// pushed, or nullptr.
inline SDL_Joystick *plug_pad()
{
    const int device =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                  SDL_CONTROLLER_BUTTON_MAX, 0);
    return device < 0 ? nullptr : SDL_JoystickOpen(device);
}

// Unplug it, as a cable pulled out.
inline void unplug_pad(SDL_Joystick *pad)
{
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
    SDL_JoystickClose(pad);
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            SDL_JoystickDetachVirtual(i);
}

// Its mapping puts every axis and button of the standard layout at the
// same number: tilt an axis to this share of its travel, -1 to 1.
inline void tilt(SDL_Joystick *pad, SDL_GameControllerAxis axis, double share)
{
    SDL_JoystickSetVirtualAxis(pad, axis,
                               static_cast<Sint16>(std::lround(share * SDL_JOYSTICK_AXIS_MAX)));
}

inline void press(SDL_Joystick *pad, SDL_GameControllerButton button, bool down)
{
    SDL_JoystickSetVirtualButton(pad, button, down ? SDL_PRESSED : SDL_RELEASED);
}

#endif
