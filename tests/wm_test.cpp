// The real game under a real window manager, as players run it: openbox
// with click to focus and a frame with a close button.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>

#include <X11/Xatom.h>

#include <array>
#include <memory>
#include <thread>

#include "pad_commands.h"
#include "play_checks.h"
#include "x11_harness.h"

using namespace std::chrono_literals;

// A frame or two as a rule (0 to 3 measured), up to 7 on a loaded machine:
// the game hears of the focus change on its input thread. A stuck key runs
// the hand on to its limit, 80 pixels or more further.
static constexpr int settle_frames = 10;
static constexpr Millis frame_time{10};
static constexpr int other_size = 60;  // the other window, in the top left corner

// The left hand's drawn centre, if it is whole in the capture.
static std::optional<Point> left_hand(const Shot &s)
{
    return s.disc(rgb_grey, 0, 140, 320, 479);
}

// Where the left hand comes to rest once the game has lost the focus: seen
// a few frames on, then still for half a second.
static ::testing::AssertionResult comes_to_rest(const GameWindow &w, Point &settled)
{
    std::this_thread::sleep_for(settle_frames * frame_time);
    if (!wait_for_shot(w, 1s, [&](const Shot &s) {
            std::optional<Point> l = left_hand(s);
            return l && (settled = *l, true);
        }))
        return ::testing::AssertionFailure() << "the left hand never showed whole";
    const auto end = Clock::now() + 500ms;
    while (Clock::now() < end) {
        std::optional<Point> l = left_hand(w.shot());
        if (l && !(*l == settled))
            return ::testing::AssertionFailure()
                   << "the left hand went on from " << settled.x << "," << settled.y << " to "
                   << l->x << "," << l->y;
    }
    return ::testing::AssertionSuccess();
}

// Left, right, top and bottom widths of the frame the manager put round w.
static std::optional<std::array<long, 4>> frame_extents(Display *dpy, Window w)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    std::optional<std::array<long, 4>> found;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
        if (n == 4) {
            const long *v = reinterpret_cast<const long *>(data);
            found = std::array<long, 4>{v[0], v[1], v[2], v[3]};
        }
        XFree(data);
    }
    return found;
}

// The child of the root that holds w: its frame under a window manager.
static Window top_level(Display *dpy, Window w)
{
    for (;;) {
        Window root, parent, *kids = nullptr;
        unsigned n;
        if (!XQueryTree(dpy, w, &root, &parent, &kids, &n))
            return w;
        if (kids)
            XFree(kids);
        if (parent == root)
            return w;
        w = parent;
    }
}

// A fresh server with openbox managing it, and the game in its frame.
class UnderManager : public GameTest {
protected:
    UnderManager() : UnderManager(native) {}
    explicit UnderManager(const Build &b) : GameTest(b) {}
    void prepare_server() override { wm = std::make_unique<WindowManager>(*server); }

    Display *dpy() const { return server->display(); }

    // The manager has framed the other window, and a click gave the game
    // the focus.
    ::testing::AssertionResult framed_and_focused(Window other) const
    {
        if (!wait_until(5s, [&] { return top_level(dpy(), other) != other; }))
            return ::testing::AssertionFailure()
                   << "the manager did not frame the other window";
        click(dpy(), window->id(), 320, 100);
        if (!wait_until(2s, [&] { return has_focus(dpy(), window->id()); }))
            return ::testing::AssertionFailure() << "a click did not focus the game";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<WindowManager> wm;
};

TEST_F(UnderManager, HandsStayAtTheirStartInAFramedSixFortyByFourEighty)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), window->id(), &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);
    std::optional<std::array<long, 4>> ext = frame_extents(dpy(), window->id());
    ASSERT_TRUE(ext) << "the manager put no frame round the game";
    const Window frame = top_level(dpy(), window->id());
    ASSERT_NE(frame, window->id()) << "the game was not reparented into a frame";
    XWindowAttributes f;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), frame, &f));
    EXPECT_EQ(f.width, 640 + (*ext)[0] + (*ext)[1]);
    EXPECT_EQ(f.height, 480 + (*ext)[2] + (*ext)[3]);

    // Balls may pass over a hand: judge only captures where both are whole.
    int whole = 0;
    HandTrail left(true, left_start), right(false, right_start);
    const auto end = Clock::now() + 1500ms;
    while (Clock::now() < end) {
        Shot s = window->shot();
        std::optional<Point> l = left.see(s), r = right.see(s);
        if (!l || !r)
            continue;
        ASSERT_EQ(*l, left_start) << "the left hand moved with no key pressed";
        ASSERT_EQ(*r, right_start) << "the right hand moved with no key pressed";
        whole++;
    }
    EXPECT_GE(whole, 5);
}

struct CloseAction {
    const char *name;
    void (*close)(Display *, const GameWindow &);
};

static const CloseAction close_actions[] = {
    // As a taskbar does.
    {"CloseMessage", [](Display *, const GameWindow &w) { w.request_close_from_manager(); }},
    // The close button ends the title bar, a square as tall as the bar.
    {"CloseButton",
     [](Display *dpy, const GameWindow &w) {
         std::optional<std::array<long, 4>> ext = frame_extents(dpy, w.id());
         ASSERT_TRUE(ext);
         const long right = (*ext)[1], top = (*ext)[2];
         click(dpy, w.id(), static_cast<int>(640 + right - top / 2),
               static_cast<int>(-top / 2));
     }},
};

// Test names and messages show the action by its name.
static void PrintTo(const CloseAction &a, std::ostream *os)
{
    *os << a.name;
}

class ClosedByManager : public UnderManager,
                        public ::testing::WithParamInterface<CloseAction> {};

TEST_P(ClosedByManager, EndsTheGameWithStatusZero)
{
    GetParam().close(dpy(), *window);
    expect_clean_exit();
    EXPECT_EQ(game->error_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Frame, ClosedByManager, ::testing::ValuesIn(close_actions),
                         [](const ::testing::TestParamInfo<CloseAction> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(UnderManager, AKeyReleasedInAnotherWindowDoesNotStick)
{
    const OtherWindow other_window(dpy(), other_size);
    const Window other = other_window.id();
    ASSERT_TRUE(framed_and_focused(other));

    window->press({XK_d});
    const bool moves = wait_for_shot(*window, 2s, [](const Shot &s) {
        std::optional<Point> l = left_hand(s);
        return l && l->x > left_start.x;
    });
    ASSERT_TRUE(moves) << "D did not move the left hand";

    // Focus away with D still down, and let D go in the other window->
    click(dpy(), other, other_size / 2, other_size / 2);
    const bool away = wait_until(2s, [&] { return has_focus(dpy(), other); });
    const std::optional<Point> at_focus = left_hand(window->shot());
    window->release({XK_d});
    ASSERT_TRUE(away) << "a click did not focus the other window";

    Point settled{};
    ASSERT_TRUE(comes_to_rest(*window, settled)) << "D stuck";
    if (at_focus) {
        EXPECT_LE(settled.x - at_focus->x, settle_frames * hand_step)
            << "the hand went on after the game lost the focus";
    }
    EXPECT_LT(settled.x, left_max_x) << "the hand reached its limit: nothing was shown";

    click(dpy(), window->id(), 320, 100);
    ASSERT_TRUE(wait_until(2s, [&] { return has_focus(dpy(), window->id()); }))
        << "a click did not focus the game again";
    window->press({XK_d});
    const bool again = wait_for_shot(*window, 2s, [&](const Shot &s) {
        std::optional<Point> l = left_hand(s);
        return l && l->x > settled.x;
    });
    window->release({XK_d});
    EXPECT_TRUE(again) << "keys did nothing after the game had the focus back";
}

// The same with a pad plugged in below SDL (pad_commands.h).
class PadUnderManager : public WithPad<UnderManager> {
protected:
    PadUnderManager() : WithPad(native) {}
};

TEST_F(PadUnderManager, APadSteersNothingWhileTheGameLacksTheFocus)
{
    const OtherWindow other_window(dpy(), other_size);
    const Window other = other_window.id();
    ASSERT_TRUE(framed_and_focused(other));

    // The stick stays pushed right all through.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    ASSERT_TRUE(wait_for_shot(*window, 2s, [](const Shot &s) {
        std::optional<Point> l = left_hand(s);
        return l && l->x > left_start.x;
    })) << "the stick did not move the left hand";

    click(dpy(), other, other_size / 2, other_size / 2);
    ASSERT_TRUE(wait_until(2s, [&] { return has_focus(dpy(), other); }))
        << "a click did not focus the other window";
    Point settled{};
    ASSERT_TRUE(comes_to_rest(*window, settled)) << "the pad steered a game without the focus";
    EXPECT_LT(settled.x, left_max_x) << "the hand ran on to its limit";

    click(dpy(), window->id(), 320, 100);
    ASSERT_TRUE(wait_until(2s, [&] { return has_focus(dpy(), window->id()); }))
        << "a click did not focus the game again";
    EXPECT_TRUE(wait_for_shot(*window, 2s, [&](const Shot &s) {
        std::optional<Point> l = left_hand(s);
        return l && l->x > settled.x;
    })) << "the pad did nothing once the game had the focus back";
}
