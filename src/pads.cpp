// Gamepads through SDL's game controllers, whose mapping database turns each
// pad's own layout into one standard layout; SDL is used for nothing else.
//
// One key state: Allegro's key[], which the hands read as they always have.
// A key is down while the keyboard or any pad holds it: the pads' part goes
// to keys.cpp, which keeps who holds each key. The simulation never hears
// of pads.
#include "pads.h"

#include <SDL.h>
#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <numeric>
#include <cmath>
#include <cstdio>

#include "keys.h"

// A push shorter than this share of a stick's full travel steers nothing, so
// that a stick at rest or drifting is still (as in the page).
static constexpr double dead_zone = 0.3;
static constexpr double full_travel = SDL_JOYSTICK_AXIS_MAX;
static constexpr double pi = 3.14159265358979323846;
static constexpr int sectors = 8;
// More pads than players have hands; any beyond are left unopened.
static constexpr int max_pads = 8;
// The four ways a hand is pushed, in the order of its keys below.
enum Way { way_up, way_left, way_down, way_right, ways };

// What steers one hand: a stick, four buttons, and the hand's keys.
struct Control {
    SDL_GameControllerAxis x, y;
    SDL_GameControllerButton buttons[ways];
    int keys[ways];
};

// Left stick and D-pad the left hand (W, A, S, D); right stick and the face
// buttons by their place (top, left, bottom, right) the right (I, J, K, L).
static const Control controls[] = {
    {SDL_CONTROLLER_AXIS_LEFTX,
     SDL_CONTROLLER_AXIS_LEFTY,
     {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
     {KEY_W, KEY_A, KEY_S, KEY_D}},
    {SDL_CONTROLLER_AXIS_RIGHTX,
     SDL_CONTROLLER_AXIS_RIGHTY,
     {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_A,
      SDL_CONTROLLER_BUTTON_B},
     {KEY_I, KEY_J, KEY_K, KEY_L}},
};

// The ways of each sector of a push, 45 degrees each, counter-clockwise
// from the right: a stick never pushes both keys of a pair.
static const unsigned sector_ways[sectors] = {
    1u << way_right, 1u << way_up | 1u << way_right,
    1u << way_up,    1u << way_up | 1u << way_left,
    1u << way_left,  1u << way_down | 1u << way_left,
    1u << way_down,  1u << way_down | 1u << way_right,
};

enum class Sdl { unstarted, running, failed };
static Sdl sdl = Sdl::unstarted;
static SDL_GameController *pads[max_pads];
// Set from Allegro's thread as the window gains or loses the focus.
static std::atomic<bool> focused{true};
static void gain_focus()
{
    focused = true;
}

static void lose_focus()
{
    focused = false;
}

// An axis as a share of its full travel, -1 to 1, y down.
static double axis_share(SDL_GameController *pad, SDL_GameControllerAxis axis)
{
    return std::fmax(-1.0, SDL_GameControllerGetAxis(pad, axis) / full_travel);
}

// The ways a stick pushes: one of eight sectors, or none inside the dead
// zone.
static unsigned stick_ways(SDL_GameController *pad, const Control &c)
{
    const double x = axis_share(pad, c.x), y = axis_share(pad, c.y);
    if (!(std::hypot(x, y) >= dead_zone))
        return 0;
    // Halves round up, as in the page.
    const int sector = static_cast<int>(std::floor(std::atan2(-y, x) / (pi / 4) + 0.5));
    return sector_ways[(sector + sectors) % sectors];
}

static unsigned button_ways(SDL_GameController *pad, const Control &c)
{
    unsigned w = 0;
    for (int i = 0; i < ways; i++)
        if (SDL_GameControllerGetButton(pad, c.buttons[i]))
            w |= 1u << i;
    return w;
}

// The ways every pad together pushes one hand.
static unsigned pads_ways(const Control &c)
{
    return std::accumulate(
        std::begin(pads), std::end(pads), 0u, [&](unsigned w, SDL_GameController *pad) {
            return pad != nullptr ? w | stick_ways(pad, c) | button_ways(pad, c) : w;
        });
}

// Whether the pad of this instance is one of ours.
static bool is_open(SDL_JoystickID id)
{
    return std::any_of(std::begin(pads), std::end(pads), [&](SDL_GameController *pad) {
        return pad != nullptr &&
               SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
    });
}

// Open every game controller attached and not open yet, and close every
// one gone. Pads are told apart by instance: the device index an ADDED event
// carried is stale once a pad before it is pulled out in the same frame.
static void match_pads()
{
    for (SDL_GameController *&slot : pads) {
        if (slot != nullptr && !SDL_GameControllerGetAttached(slot)) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    }
    for (int device = 0; device < SDL_NumJoysticks(); device++) {
        if (!SDL_IsGameController(device) || is_open(SDL_JoystickGetDeviceInstanceID(device)))
            continue;
        SDL_GameController **const slot = std::find(std::begin(pads), std::end(pads), nullptr);
        if (slot != std::end(pads))
            *slot = SDL_GameControllerOpen(device);
    }
}

// Whether a pad was plugged in, pulled out or mapped since the last frame.
// Nothing else in SDL's queue is wanted: the state is read straight from
// each pad.
static bool pads_changed()
{
    const bool changed =
        SDL_HasEvents(SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED) == SDL_TRUE ||
        SDL_HasEvents(SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMAPPED) == SDL_TRUE;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return changed;
}

// SDL's game controllers beside Allegro, which keeps the window, the keys
// and the signals; false, said once on stderr, if SDL cannot start: the
// game is then played with the keyboard alone.
static bool start_sdl()
{
    // SDL would turn SIGINT and SIGTERM into a quit event no one reads,
    // taking the game's own clean end away.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The game has no SDL window; whether pads count follows Allegro's.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Allegro owns the program's entry point.
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "juggle: gamepads off: SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    // Where the platform has no focus (a memory bitmap) these fail and the
    // pads always count.
    focused = true;
    set_display_switch_callback(SWITCH_IN, gain_focus);
    set_display_switch_callback(SWITCH_OUT, lose_focus);
    return true;
}

void read_pads()
{
    if (sdl == Sdl::unstarted)
        sdl = start_sdl() ? Sdl::running : Sdl::failed;
    if (sdl != Sdl::running)
        return;
    SDL_GameControllerUpdate();
    if (pads_changed())
        match_pads();
    for (const Control &c : controls) {
        const unsigned w = focused ? pads_ways(c) : 0;
        for (int i = 0; i < ways; i++)
            hold_key_by_pads(c.keys[i], (w & 1u << i) != 0);
    }
}

void stop_pads()
{
    if (sdl != Sdl::running) {
        sdl = Sdl::unstarted;
        return;
    }
    for (const Control &c : controls)
        for (int k : c.keys)
            hold_key_by_pads(k, false);
    remove_display_switch_callback(gain_focus);
    remove_display_switch_callback(lose_focus);
    for (SDL_GameController *&slot : pads) {
        if (slot != nullptr)
            SDL_GameControllerClose(slot);
        slot = nullptr;
    }
    SDL_Quit();
    sdl = Sdl::unstarted;
}
