// How soon a key shows, counted in the game's frames rather than timed: a
// machine under load stretches milliseconds, not the count of frames.
//
// The left hand is its own clock: with the key at the place of D (or A)
// held it steps 3 px sideways every frame, so its x tells how many frames
// have been drawn since any capture. W or S (or a pad's left stick, up or
// down), pressed while a frame is on the screen, steps it 3 px up or down in
// every frame that has seen the key. In one later capture, the frames since
// that frame less the frames that saw the key tell which frame saw it first.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "pad_commands.h"
#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

namespace {

constexpr int box_reach = 30;                 // around the hand: its disc and a few steps
constexpr int clock_margin = 15 * hand_step;  // room for a press to be seen and let go
constexpr int presses = 40;
// Presses that a ball hides, or that come once the next frame is out, are
// left out of the count.
constexpr int max_attempts = 200;
// How long after a frame showed the press comes, at random, within the
// game's 10 ms rest: presses late in the rest catch a key that waits for
// the library's own reading of the events, or a frame that waits for the
// library to send it.
constexpr std::chrono::microseconds press_within = 8ms;
constexpr auto show_wait = 40ms;  // a few frames for the press to show

// Where the left hand shows, seen through small captures.
class LeftHand {
public:
    explicit LeftHand(const GameWindow &w) : w_(w) {}

    // The hand if it shows whole in a capture of the box around where it was
    // last seen, or, after a miss there, of the left half of the window. A
    // ball in front of it, or a capture in the middle of a frame, hides it.
    std::optional<Point> look()
    {
        const int x0 = wide_ ? 0 : std::max(0, last_.x - box_reach);
        const int x1 = wide_ ? 319 : std::min(319, last_.x + box_reach);
        const int y0 = wide_ ? 140 : std::max(140, last_.y - box_reach);
        const int y1 = wide_ ? 479 : std::min(479, last_.y + box_reach);
        std::optional<Point> p = w_.shot(x0, y0, x1, y1).disc(rgb_grey, x0, y0, x1, y1);
        wide_ = !p && !wide_;
        if (p)
            last_ = *p;
        return p;
    }

    // The first capture that shows the hand whole.
    std::optional<Point> find()
    {
        std::optional<Point> p;
        wait_until(
            2s, [&] { return (p = look()).has_value(); }, 0ms);
        return p;
    }

    // The first capture that shows the hand whole and elsewhere than at.
    std::optional<Point> next_from(Point at)
    {
        std::optional<Point> p;
        wait_until(
            2s, [&] { return (p = look()) && !(*p == at); }, 0ms);
        return p;
    }

private:
    const GameWindow &w_;
    Point last_ = left_start;
    bool wide_ = false;
};

class KeyLatency : public GameTest {
protected:
    KeyLatency() : KeyLatency(native) {}
    explicit KeyLatency(const Build &b) : GameTest(b) {}

    // Start pushing the hand up (+1) or down (-1): here the key at the place
    // of W or S.
    virtual void push(int up)
    {
        pushed = code(up > 0 ? "AD02" : "AC02");
        window->press_code(pushed);
    }

    virtual void let_go() { window->release_code(pushed); }

    KeyCode code(const char *place) const { return key_at(server->display(), place); }

    // Hold the clock key that drives the hand towards the farther side, and
    // wait until it moves that way.
    bool start_clock(LeftHand &hand)
    {
        std::optional<Point> p = hand.find();
        if (!p)
            return false;
        if (clock_key)
            window->release_code(clock_key);
        dir = p->x < (left_min_x + left_max_x) / 2 ? 1 : -1;
        clock_key = code(dir > 0 ? "AC03" : "AC01");  // D or A
        window->press_code(clock_key);
        std::optional<Point> q = hand.find();
        while (q && (q->x - p->x) * dir <= 0)
            q = hand.next_from(*q);
        return q.has_value();
    }

    // Press W or S at a random moment after a new frame showed: which frame
    // after that one first showed the press (1: the next one), or nothing if
    // the press could not be counted.
    std::optional<int> press_once(LeftHand &hand)
    {
        std::optional<Point> before = hand.find();
        std::optional<Point> a = before ? hand.next_from(*before) : std::nullopt;
        if (!a || (a->x - before->x) * dir <= 0)
            return std::nullopt;
        // Towards the middle, away from the limits.
        const int up = a->y > (hand_min_y + hand_max_y) / 2 ? 1 : -1;
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        push(up);
        // The server has passed the key on by now: if the same frame still
        // shows, the key came before the next one was sent.
        std::optional<Point> b = hand.look();
        std::optional<int> first;
        if (b && *b == *a) {
            std::this_thread::sleep_for(show_wait);
            std::optional<Point> c = hand.find();
            // At a limit the hand stops and the steps stop counting frames.
            if (c && c->x > left_min_x && c->x < left_max_x && c->y > hand_min_y &&
                c->y < hand_max_y) {
                const int frames = (c->x - a->x) * dir / hand_step;
                const int seen = (a->y - c->y) * up / hand_step;
                if (seen > 0)
                    first = frames - seen + 1;
            }
        }
        let_go();
        // Until a frame shows the hand no higher or lower than the one
        // before: the release has been seen.
        std::optional<Point> p = hand.find();
        for (int i = 0; p && i < 10; i++) {
            std::optional<Point> q = hand.next_from(*p);
            if (!q || q->y == p->y)
                break;
            p = q;
        }
        return first;
    }

    // Presses at random moments until enough are counted: nearly all must
    // show in the next frame.
    void expect_presses_in_the_next_frame()
    {
        LeftHand hand(*window);
        ASSERT_TRUE(start_clock(hand)) << "the hand never moved";
        std::map<int, int> first_frames;  // which frame first showed a press: how many presses
        int counted = 0;
        for (int attempt = 0; attempt < max_attempts && counted < presses; attempt++) {
            std::optional<Point> p = hand.find();
            ASSERT_TRUE(p) << "the hand was lost";
            if ((dir > 0 ? left_max_x - p->x : p->x - left_min_x) < clock_margin) {
                ASSERT_TRUE(start_clock(hand)) << "the hand never turned";
            }
            if (std::optional<int> first = press_once(hand)) {
                first_frames[*first]++;
                counted++;
            }
        }
        window->release_code(clock_key);

        std::ostringstream seen;
        for (const auto &[frame, n] : first_frames)
            seen << " " << n << " in frame +" << frame;
        std::printf("presses seen:%s\n", seen.str().c_str());
        ASSERT_EQ(counted, presses) << "too few presses could be counted:" << seen.str();
        // A press that comes just as the next frame has started shows a frame
        // later: about one in two hundred on a machine under load. A key that
        // waits for the library's own thread, or a frame that waits there to be
        // sent, shows a frame later for a third of the presses or more.
        EXPECT_GE(first_frames[1], presses - presses / 8) << "presses seen:" << seen.str();
    }

    int dir = 1;  // of the clock: +1 to the right
    KeyCode clock_key = 0, pushed = 0;
    std::minstd_rand random{1};
    std::uniform_int_distribution<long> moment{0, press_within.count()};
};

// The left stick, instead of W and S, on a pad plugged in below SDL
// (pad_commands.h); the keyboard's clock still runs beside it.
class StickLatency : public WithPad<KeyLatency> {
protected:
    StickLatency() : WithPad(native) {}

    void push(int up) override
    {
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY,
                 up > 0 ? -SDL_JOYSTICK_AXIS_MAX : SDL_JOYSTICK_AXIS_MAX);
    }

    void let_go() override { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0); }
};

}  // namespace

TEST_F(KeyLatency, APressShowsInTheNextFrame)
{
    expect_presses_in_the_next_frame();
}

TEST_F(StickLatency, AStickPushShowsInTheNextFrame)
{
    expect_presses_in_the_next_frame();
}
