// Quick taps on the memory bitmap: Allegro's real key[] and keyboard
// callback fed as Allegro's driver feeds them, the desktop's real frame
// edges and the real hand phase, frame by frame.
#include <string>
#include <vector>

#include "desktop.h"
#include "fixture.h"

namespace {

constexpr int step = 3;  // pixels a frame while a key is held

// What Allegro's keyboard driver does for a key: key[] first, then the
// callback.
void keyboard(int k, bool down)
{
    key[k] = down ? -1 : 0;
    keyboard_lowlevel_callback(down ? k : k | 0x80);
}

// One frame as the game runs it on the desktop, less the rest: the left
// hand's step in it, and whether ESC was down when the loop tested it.
struct Frame {
    int dx;
    bool escape;
};

Frame run_desktop_frame()
{
    begin_desktop_frame();
    const bool escape = key[KEY_ESC] != 0;
    const double before = left.x;
    move_hands();
    end_desktop_frame();
    return {static_cast<int>(left.x - before) / step, escape};
}

class Taps : public Game {
protected:
    void SetUp() override
    {
        Game::SetUp();
        start_desktop();
    }

    void TearDown() override
    {
        leave_desktop();
        stop_desktop();
        clear_keys();
    }
};

// Key events before each frame, one string a frame: "d" presses D, "D"
// lets it go, "e"/"E" the same for ESC.
struct Case {
    const char *what;
    std::vector<std::string> before_frames;
    std::vector<int> steps;    // the left hand's, frame by frame
    std::vector<bool> escape;  // ESC seen by the loop's test, frame by frame
};

}  // namespace

TEST_F(Taps, EachPressIsSeenByAFrameAndAHeldKeyAsAlways)
{
    const Case cases[] = {
        {"a tap between two frames: one step, then none", {"dD", "", ""}, {1, 0, 0}, {}},
        {"a tap before each of three frames: three steps",
         {"dD", "dD", "dD", ""},
         {1, 1, 1, 0},
         {}},
        {"two taps before one frame: held for that frame only", {"dDdD", ""}, {1, 0}, {}},
        {"held over three frames, let go before the fourth",
         {"d", "", "", "D", ""},
         {1, 1, 1, 0, 0},
         {}},
        {"let go and pressed again between frames: held on",
         {"d", "Dd", "D", ""},
         {1, 1, 0, 0},
         {}},
        {"held, the driver's repeats while held, let go before a frame: no step after",
         {"d", "d", "dD", ""},
         {1, 1, 0, 0},
         {}},
        {"ESC tapped between frames: the loop's test sees it",
         {"", "eE", ""},
         {0, 0, 0},
         {false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_hands();
        for (std::size_t f = 0; f < c.before_frames.size(); f++) {
            for (char e : c.before_frames[f]) {
                const int k = (e == 'd' || e == 'D') ? KEY_D : KEY_ESC;
                keyboard(k, e == 'd' || e == 'e');
            }
            const Frame seen = run_desktop_frame();
            EXPECT_EQ(seen.dx, c.steps[f]) << "frame " << f;
            if (!c.escape.empty()) {
                EXPECT_EQ(seen.escape, c.escape[f]) << "frame " << f;
            }
        }
        EXPECT_EQ(key[KEY_D], 0);
        EXPECT_EQ(key[KEY_ESC], 0);
    }
}
