// Checks of play in the window shared by every build of the game: the native
// one and the Windows one under Wine differ only in what Build holds.
#ifndef PLAY_CHECKS_H
#define PLAY_CHECKS_H

#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "x11_harness.h"

// What tells one build's window apart.
struct Build {
    // How to start it, and the class name of its window.
    std::vector<std::string> command;
    std::string window_class;
    // How long it may take to show its window and to end once asked.
    Millis start_timeout, exit_timeout;
    // Balls 0 and 1: the platform's unseeded generator picks their colours.
    std::uint32_t first_ball, second_ball;
    // Time left to the X server between captures.
    Millis pause;
    // The shortest press the build is sure to see.
    Millis key_hold;
};

// How long a test waits for a game told to end (by a signal, or by losing
// its display) before it calls it hung: a guard that keeps a game that never
// ends from holding up the suite, not a measure of how soon it ends (no test
// times that). Far beyond the slowest end seen, a little over a second in the
// sanitizer build on a loaded machine, and well inside the tests' own limits.
constexpr Millis hang_guard = std::chrono::seconds(30);

// The native game: glibc's unseeded generator makes ball 0 yellow and
// ball 1 green, and the game reads X events every 10 ms.
extern const Build native;

// The game's window has appeared and the frame loop has drawn the hands at
// their start places.
::testing::AssertionResult game_shows(GameWindow &w, GameProcess &game, const Build &b);

// A fresh server and game for every test, with the window found and the
// hands drawn at their start places.
class GameTest : public ::testing::Test {
protected:
    explicit GameTest(const Build &b) : build(b) {}
    void SetUp() override;
    // Called once the server runs, before the game starts.
    virtual void prepare_server() {}
    // The game ended with status 0 within the build's exit timeout.
    void expect_clean_exit();

    const Build &build;
    // Xvfb's screen, set before SetUp; screens_before, the display's
    // screens before it (the game then on the last); resizable, Xorg's
    // screen whose size changes, in place of Xvfb.
    std::string screen_size = "800x600x24";
    std::vector<std::string> screens_before;
    bool resizable = false;
    std::unique_ptr<XServer> server;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<GameWindow> window;
};

// The game, its X server killed, ended with status 1 (within the hang
// guard) and said why.
void expect_lost_display_exit(GameProcess &game);

// Ball 0 alone on its free path through its first 60 frames, each sighting
// later than the one before; then ball 1 from the launch point.
void expect_first_balls_on_their_path(const GameWindow &w, const Build &b);

// Held keys drive both hands to their limits and keep them there.
void expect_held_keys_reach_the_limits(const GameWindow &w, const Build &b);

// Pressed one at a time by keycode, the keys at the places of W, S, A, D and
// I, K, J, L on a US keyboard each move their own hand their own way and
// nothing else; the keys at idle_places (XKB names of places where the
// layout puts those letters elsewhere) move nothing. The hands are followed
// from where `hands` last saw them, and left where this check saw them last.
void expect_keys_steer_by_place(const GameWindow &w, const Build &b,
                                const std::vector<std::string> &idle_places, BothHands &hands);

// How a check sees the game's 640x480 picture: in its window, or in full
// screen scaled back.
using Capture = std::function<Shot()>;

// The screen as full screen shows the game's picture, scaled back to
// 640x480: every game pixel a scale x scale square, centred, black around.
// An empty capture (no pixel inside) if the screen shows anything else.
Shot full_screen_picture(Display *dpy, int scale);

// The game's 640x480 window as far as it is on its screen (a window manager
// can leave part of it off a screen that shrank), black elsewhere; an empty
// capture while the window has another size.
Shot window_picture(const GameWindow &w);

// The largest whole factor at which the 640x480 picture fits this size,
// never below 1.
int largest_scale(Size s);

// Within the timeout, the window's inside is this size (0 by 0: any but
// 640x480) and shows the picture at the largest factor that fits it, every
// game pixel a square, centred, black around, the hands at their start.
// pause: time left to the X server between captures.
::testing::AssertionResult window_shows_hands_at_start(const GameWindow &w, Size expected,
                                                       Millis timeout, Millis pause);

// F11 and then Alt+Enter, each twice: full screen shows the picture scaled,
// the hands where they were; a key by place steers the left hand there; the
// 640x480 window comes back with the hands where they went. The hands must
// be at their start when it begins.
void expect_full_screen_round_trips(const GameWindow &w, const Build &b, int scale);

// The places of the French layout's A and W: those of Q and Z on a US
// keyboard.
extern const std::vector<std::string> azerty_idle_places;

#endif
