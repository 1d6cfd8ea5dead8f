// Gamepads steering the hands on the memory bitmap: SDL's virtual game
// controllers pushed, the game's own pad reading, Allegro's key[] and the
// hand phase, frame by frame.
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "keys.h"
#include "pads.h"
#include "virtual_pad.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int step = 3;  // pixels a frame while a key is held

// One way to steer one hand: a stick, or four buttons in the order up,
// left, down, right.
struct Control {
    const char *what;
    Hand *hand;
    bool stick;
    SDL_GameControllerAxis x, y;
    SDL_GameControllerButton buttons[4];
};

const Control controls[] = {
    {"left stick", &left, true, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, {}},
    {"right stick", &right, true, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, {}},
    {"D-pad",
     &left,
     false,
     {},
     {},
     {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}},
    {"face buttons",
     &right,
     false,
     {},
     {},
     {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_A,
      SDL_CONTROLLER_BUTTON_B}},
};

// A push at an angle (degrees, counter-clockwise from the right) and the
// step it gives a hand on the screen, y down.
struct Push {
    double degrees;
    int dx, dy;
};

const Push eight_ways[] = {
    {0, 1, 0},    {45, 1, -1},  {90, 0, -1}, {135, -1, -1},
    {180, -1, 0}, {225, -1, 1}, {270, 0, 1}, {315, 1, 1},
};

struct Steps {
    double dx, dy;
};

// Pads plugged in and pulled out between two frames, one string a frame:
// "+a" plugs a pad called a in, "-a" pulls it out (a later "+a" is a new
// pad). Each is pulled out while it pushes, from the frame before if it
// was in then, so that a pad the game kept, or its push, would go on
// steering.
struct HotPlugs {
    const char *what;
    std::vector<std::string> frames;
};

// Many frames of one to four plugs and unplugs among eight pads, the same
// on every run.
std::vector<std::string> burst()
{
    constexpr int frames = 40, names = 8, most_a_frame = 4;
    std::mt19937 random(30);
    std::vector<std::string> burst;
    std::string plugged;
    for (int f = 0; f < frames; f++) {
        std::string frame;
        const int changes = 1 + static_cast<int>(random() % most_a_frame);
        for (int i = 0; i < changes; i++) {
            const char name = static_cast<char>('a' + random() % names);
            const auto at = plugged.find(name);
            if (at == std::string::npos)
                plugged += name;
            else
                plugged.erase(at, 1);
            frame += (at == std::string::npos ? '+' : '-');
            frame += name;
        }
        burst.push_back(frame);
    }
    return burst;
}

class Pads : public Game {
protected:
    void SetUp() override
    {
        Game::SetUp();
        start_keys();
        frame();  // SDL starts with the first frame, as in the game
    }

    void TearDown() override
    {
        stop_pads();
        stop_keys();
        clear_keys();
    }

    // One frame's reading of the pads and its hand phase.
    static void frame()
    {
        read_pads();
        move_hands();
    }

    static SDL_Joystick *plug()
    {
        SDL_Joystick *pad = plug_pad();
        EXPECT_NE(pad, nullptr) << SDL_GetError();
        return pad;
    }

    // What Allegro's keyboard driver does for a key.
    static void keyboard(int k, bool down)
    {
        key[k] = down ? -1 : 0;
        keyboard_lowlevel_callback(down ? k : k | 0x80);
    }

    // Push a control the way given, at this share of a stick's travel.
    static void push(SDL_Joystick *pad, const Control &c, const Push &p, double share = 1.0)
    {
        if (c.stick) {
            tilt(pad, c.x, share * std::cos(p.degrees * pi / 180));
            tilt(pad, c.y, -share * std::sin(p.degrees * pi / 180));
            return;
        }
        const bool ways[4] = {p.dy<0, p.dx<0, p.dy> 0, p.dx> 0};
        for (int i = 0; i < 4; i++)
            press(pad, c.buttons[i], ways[i]);
    }

    static void let_go(SDL_Joystick *pad, const Control &c) { push(pad, c, {0, 0, 0}, 0.0); }

    // Whether a pad steers alone: its left stick pushed right moves the left
    // hand a step in the next frame.
    static bool steers(SDL_Joystick *pad)
    {
        set_hands();
        push(pad, controls[0], eight_ways[0]);
        const Steps pushed = moved_by_frame(left);
        let_go(pad, controls[0]);
        frame();
        return pushed.dx == 1 && pushed.dy == 0;
    }

    // How far a hand moves in one frame, in steps.
    static Steps moved_by_frame(const Hand &h)
    {
        const Hand before = h;
        frame();
        return Steps{(h.x - before.x) / step, (h.y - before.y) / step};
    }
};

}  // namespace

TEST_F(Pads, EachControlSteersItsHandEightWays)
{
    SDL_Joystick *pad = plug();
    for (const Control &c : controls)
        for (const Push &p : eight_ways) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(p.degrees));
            set_hands();
            const Hand other = c.hand == &left ? right : left;
            push(pad, c, p);
            const Steps step_of = moved_by_frame(*c.hand);
            EXPECT_EQ(step_of.dx, p.dx);
            EXPECT_EQ(step_of.dy, p.dy);
            const Hand &other_now = c.hand == &left ? right : left;
            EXPECT_EQ(other_now.x, other.x);
            EXPECT_EQ(other_now.y, other.y);
            let_go(pad, c);
            const Steps still = moved_by_frame(*c.hand);
            EXPECT_EQ(still.dx, 0);
            EXPECT_EQ(still.dy, 0);
        }
}

TEST_F(Pads, ShortPushesAndDriftSteerNothing)
{
    struct Case {
        const char *what;
        double degrees, share;
        int dx, dy;
    };
    const Case cases[] = {
        {"just inside the dead zone", 0, 0.29, 0, 0},
        {"just outside it", 0, 0.31, 1, 0},
        {"drift both ways, short of it together", 315, 0.28, 0, 0},
        {"20 degrees up is still right", 20, 1, 1, 0},
        {"25 degrees up is up and right", 25, 1, 1, -1},
    };
    SDL_Joystick *pad = plug();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_hands();
        for (const Control &stick : {controls[0], controls[1]}) {
            push(pad, stick, {c.degrees, 0, 0}, c.share);
            const Steps step_of = moved_by_frame(*stick.hand);
            EXPECT_EQ(step_of.dx, c.dx) << stick.what;
            EXPECT_EQ(step_of.dy, c.dy) << stick.what;
            let_go(pad, stick);
        }
    }
}

TEST_F(Pads, EveryPadCountsAndUnpluggingLetsGoAtOnce)
{
    SDL_Joystick *one = plug();
    SDL_Joystick *two = plug();
    push(one, controls[0], eight_ways[0]);  // left hand right
    push(two, controls[3], eight_ways[2]);  // right hand up
    frame();
    EXPECT_EQ(left.x, 200 + step);
    EXPECT_EQ(right.y, 400 - step);

    // Pulled out while held: its hand stops in the very next frame.
    unplug_pad(one);
    frame();
    EXPECT_EQ(left.x, 200 + step);
    EXPECT_EQ(key[KEY_D], 0);
    EXPECT_EQ(right.y, 400 - 2 * step);
    unplug_pad(two);
    frame();
    EXPECT_EQ(right.y, 400 - 2 * step);
    EXPECT_EQ(key[KEY_I], 0);
}

TEST_F(Pads, APadPluggedInWhileRunningSteersFromTheNextFrame)
{
    for (int i = 0; i < 5; i++)
        frame();
    SDL_Joystick *pad = plug();
    push(pad, controls[1], eight_ways[4]);  // right hand left
    frame();
    EXPECT_EQ(right.x, 440 - step);
}

TEST_F(Pads, AKeyHeldByKeyboardAndPadStaysDownUntilBothLetGo)
{
    SDL_Joystick *pad = plug();
    struct Order {
        const char *what;
        bool keyboard_first, keyboard_lets_go_first;
    };
    const Order orders[] = {
        {"keyboard, pad; keyboard lets go first", true, true},
        {"keyboard, pad; pad lets go first", true, false},
        {"pad, keyboard; keyboard lets go first", false, true},
        {"pad, keyboard; pad lets go first", false, false},
    };
    for (const Order &o : orders) {
        SCOPED_TRACE(o.what);
        set_hands();
        // The D-pad's left or the keyboard's A.
        auto hold = [&](bool by_keyboard, bool down) {
            if (by_keyboard)
                keyboard(KEY_A, down);
            else if (down)
                push(pad, controls[2], eight_ways[4]);
            else
                let_go(pad, controls[2]);
        };
        hold(o.keyboard_first, true);
        frame();
        hold(!o.keyboard_first, true);
        frame();
        EXPECT_EQ(left.x, 200 - 2 * step);
        hold(o.keyboard_lets_go_first, false);
        frame();
        EXPECT_EQ(left.x, 200 - 3 * step) << "the other still holds A";
        hold(!o.keyboard_lets_go_first, false);
        frame();
        EXPECT_EQ(left.x, 200 - 3 * step) << "nothing holds A";
        EXPECT_EQ(key[KEY_A], 0);
    }
}

TEST_F(Pads, PadsPluggedAndPulledOutTogetherSteerWhileInAndNotAfter)
{
    const HotPlugs cases[] = {
        {"plug A and B, a frame, plug C and unplug A in one frame: C steers", {"+a+b", "+c-a"}},
        {"two out, two in, one of them out again", {"+a+b+c", "-a+d-b+e-d"}},
        {"out and in again as a new pad", {"+a+b", "-a+a"}},
        {"a burst", burst()},
    };
    for (const HotPlugs &c : cases) {
        SCOPED_TRACE(c.what);
        std::map<char, SDL_Joystick *> in;
        for (const std::string &changes : c.frames) {
            SCOPED_TRACE("after " + changes);
            for (std::size_t i = 0; i + 1 < changes.size(); i += 2)
                if (changes[i] == '-' && in.count(changes[i + 1]) != 0)
                    push(in[changes[i + 1]], controls[0], eight_ways[0]);
            frame();
            for (std::size_t i = 0; i + 1 < changes.size(); i += 2) {
                const char name = changes[i + 1];
                if (changes[i] == '+') {
                    in[name] = plug();
                    continue;
                }
                push(in[name], controls[0], eight_ways[0]);
                unplug_pad(in[name]);
                in.erase(name);
            }
            set_hands();
            EXPECT_EQ(moved_by_frame(left).dx, 0) << "a pad pulled out still steers";
            for (const auto &[name, pad] : in)
                EXPECT_TRUE(steers(pad)) << "pad " << name;
        }
        for (const auto &[name, pad] : in)
            unplug_pad(pad);
        frame();
    }
}
