#include "play_checks.h"

#include <X11/XKBlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace std::chrono_literals;

static constexpr int picture_w = 640;
static constexpr int picture_h = 480;

const std::vector<std::string> azerty_idle_places = {"AD01", "AB01"};

// The game ends at its next frame once asked; the sanitizer build on a
// loaded machine once took over a second to wind down, so the wait allows
// more, while still telling an ending from a game that ignores the request.
const Build native{{JUGGLE_BINARY}, JUGGLE_WINDOW_CLASS, 10s, 5s,
                   rgb_yellow,      rgb_green,           0ms, 200ms};

::testing::AssertionResult game_shows(GameWindow &w, GameProcess &game, const Build &b)
{
    if (!w.find(b.start_timeout))
        return ::testing::AssertionFailure()
               << "no game window appeared; " << (game.wait_exit(0ms) ? "the game ended: " : "")
               << game.error_text();
    // Wine on a loaded machine has shown its first picture seconds after
    // the window: as long as a start may take.
    if (!wait_for_shot(
            w, b.start_timeout,
            [](const Shot &s) { return hands_at(s, left_start, right_start); }, b.pause))
        return ::testing::AssertionFailure() << "the hands never showed at their start places";
    return ::testing::AssertionSuccess();
}

void GameTest::SetUp()
{
    std::vector<std::string> screens = screens_before;
    screens.push_back(screen_size);
    server = resizable ? std::make_unique<XServer>(XServer::Resizable{})
                       : std::make_unique<XServer>(screens);
    prepare_server();
    game = std::make_unique<GameProcess>(server->name().c_str(), build.command);
    window = std::make_unique<GameWindow>(server->display(), build.window_class);
    ASSERT_TRUE(game_shows(*window, *game, build));
}

void GameTest::expect_clean_exit()
{
    std::optional<int> status = game->wait_exit(build.exit_timeout);
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << game->error_text();
}

void expect_lost_display_exit(GameProcess &game)
{
    std::optional<int> status = game.wait_exit(hang_guard);
    ASSERT_TRUE(status) << "the game hung: it outlived its display by "
                        << std::chrono::duration_cast<std::chrono::seconds>(hang_guard).count()
                        << " s";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(game.error_text().find("lost the connection to the display"), std::string::npos)
        << game.error_text();
}

void expect_first_balls_on_their_path(const GameWindow &w, const Build &b)
{
    int last = -1, sightings = 0;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && last < 60) {
        std::this_thread::sleep_for(b.pause);
        Shot s = w.shot();
        std::optional<Point> c = s.disc(b.first_ball);
        if (!c)
            continue;
        int n = flight_frame(*c);
        ASSERT_GE(n, 0) << "ball 0 off its path at " << c->x << "," << c->y;
        EXPECT_GE(n, last);
        EXPECT_FALSE(s.has(b.second_ball)) << "ball 1 showed in ball 0's frame " << n;
        last = n;
        sightings++;
    }
    EXPECT_GE(last, 60);
    EXPECT_GE(sightings, 5);

    Point second{};
    ASSERT_TRUE(wait_for_shot(
        w, 3s,
        [&](const Shot &s) {
            std::optional<Point> c = s.disc(b.second_ball);
            return c && (second = *c, true);
        },
        b.pause))
        << "ball 1 never appeared";
    EXPECT_GE(flight_frame(second), 0) << "ball 1 did not start at the launch point";
}

void expect_held_keys_reach_the_limits(const GameWindow &w, const Build &b)
{
    struct Drive {
        const char *what;
        std::initializer_list<KeySym> keys;
        Point left, right;
    };
    // Each hand keeps to its own half: the middle limits are 40 px apart.
    const Drive drives[] = {
        {"up and out", {XK_w, XK_a, XK_i, XK_l}, {20, 180}, {620, 180}},
        {"down and in", {XK_s, XK_d, XK_k, XK_j}, {300, 460}, {340, 460}},
    };
    for (const Drive &d : drives) {
        w.press(d.keys);
        auto there = [&](const Shot &s) { return hands_at(s, d.left, d.right); };
        bool reached = wait_for_shot(w, 3s, there, b.pause);
        // Held on past the limit: the hands must stay there.
        std::this_thread::sleep_for(b.key_hold);
        bool stayed = wait_for_shot(w, 1s, there, b.pause);
        w.release(d.keys);
        EXPECT_TRUE(reached) << d.what;
        EXPECT_TRUE(stayed) << d.what;
    }
}

namespace {

struct Hands {
    Point left, right;
    bool operator==(const Hands &o) const { return left == o.left && right == o.right; }
};

// What a key at a US place should do: which hand, and which way.
struct Steer {
    const char *place;
    const char *label;  // on a US keyboard
    bool left_hand;
    int dx, dy;  // -1, 0 or 1 on the screen
};

// In pairs of opposite ways, each first towards the farther limit, so that
// a hand comes back near its start and never reaches a limit: at the middle
// one the two hands' discs would touch.
const Steer steers[] = {
    {"AD02", "W", true, 0, -1}, {"AC02", "S", true, 0, 1},   {"AC01", "A", true, -1, 0},
    {"AC03", "D", true, 1, 0},  {"AD08", "I", false, 0, -1}, {"AC08", "K", false, 0, 1},
    {"AC09", "L", false, 1, 0}, {"AC07", "J", false, -1, 0},
};

}  // namespace

// A pause between captures of up to twice the build's: captures at a fixed
// beat can fall into step with the game's frames and catch a ball over the
// same hand, frame after frame.
static Millis uneven_pause(const Build &b)
{
    static std::minstd_rand jitter(1);
    const Millis base = std::max(b.pause, Millis(20));
    return base + Millis(jitter() % (base.count() + 1));
}

// Take captures with uneven pauses until pred holds for one, or the timeout
// passes (false).
template <class Pred>
static bool watch(const Capture &see, const Build &b, Millis timeout, Pred pred)
{
    const auto end = Clock::now() + timeout;
    while (!pred(see())) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(uneven_pause(b));
    }
    return true;
}

// Where the hands rest once the game has seen the last release: each the
// same in two captures in a row that show it whole. Balls pass over the
// hands, and a grey ball at the top of its flight can look as still.
static std::optional<Hands> resting_hands(const Capture &see, const Build &b, BothHands &hands)
{
    std::this_thread::sleep_for(b.key_hold);
    std::optional<Point> last[2], rest[2];
    HandTrail *trails[2] = {&hands.left, &hands.right};
    const bool found = watch(see, b, 10s, [&](const Shot &s) {
        for (int i = 0; i < 2; i++) {
            std::optional<Point> p = trails[i]->see(s);
            if (!p)
                continue;
            if (last[i] && *p == *last[i])
                rest[i] = p;
            else
                rest[i].reset();
            last[i] = p;
        }
        return rest[0] && rest[1];
    });
    if (!found)
        return std::nullopt;
    return Hands{*rest[0], *rest[1]};
}

static int sign(int v)
{
    return (v > 0) - (v < 0);
}

static std::string place_name(const Hands &h)
{
    return "left " + std::to_string(h.left.x) + "," + std::to_string(h.left.y) + " right " +
           std::to_string(h.right.x) + "," + std::to_string(h.right.y);
}

// Where the hands went wrong for key k between two places, or "".
static std::string strayed(const Steer &k, const Hands &before, const Hands &now)
{
    const Point &mine = k.left_hand ? now.left : now.right;
    const Point &other = k.left_hand ? now.right : now.left;
    const Point &was = k.left_hand ? before.left : before.right;
    const Point &other_was = k.left_hand ? before.right : before.left;
    const int dx = sign(mine.x - was.x), dy = sign(mine.y - was.y);
    const bool right_way = (dx == 0 || dx == k.dx) && (dy == 0 || dy == k.dy);
    if (other == other_was && right_way)
        return "";
    return "from " + place_name(before) + " to " + place_name(now);
}

// True if the key's hand has moved at all between two places.
static bool moved(const Steer &k, const Hands &before, const Hands &now)
{
    return k.left_hand ? !(now.left == before.left) : !(now.right == before.right);
}

// True if the layout's active group gives the key, unshifted, one of the
// hands' letters.
static bool carries_a_hand_letter(Display *dpy, KeyCode code)
{
    XkbStateRec state;
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success)
        return false;
    const KeySym sym = XkbKeycodeToKeysym(dpy, code, state.group, 0);
    for (KeySym letter : {XK_w, XK_a, XK_s, XK_d, XK_i, XK_j, XK_k, XK_l})
        if (sym == letter)
            return true;
    return false;
}

void expect_keys_steer_by_place(const GameWindow &w, const Build &b,
                                const std::vector<std::string> &idle_places, BothHands &hands)
{
    Display *dpy = w.display();
    const Capture see = [&] { return w.shot(); };
    std::optional<Hands> before = resting_hands(see, b, hands);
    ASSERT_TRUE(before) << "the hands never showed still";
    for (const Steer &k : steers) {
        SCOPED_TRACE(std::string("key at the place of ") + k.label);
        const KeyCode code = key_at(dpy, k.place);
        ASSERT_NE(code, 0) << "the server names no key " << k.place;

        // Held as briefly as the build is sure to see, which keeps the hands
        // off their limits; every capture on the way checked.
        std::string wrong;
        w.press_code(code);
        watch(see, b, b.key_hold, [&](const Shot &s) {
            hands.left.see(s);
            hands.right.see(s);
            if (wrong.empty())
                wrong = strayed(k, *before, {hands.left.at(), hands.right.at()});
            return false;
        });
        w.release_code(code);
        std::optional<Hands> after = resting_hands(see, b, hands);
        ASSERT_TRUE(after) << "the hands never showed still";
        EXPECT_TRUE(moved(k, *before, *after)) << "its hand never moved";
        EXPECT_EQ(wrong, "") << "while held";
        EXPECT_EQ(strayed(k, *before, *after), "") << "after the release";
        before = after;
    }

    for (const std::string &place : idle_places) {
        SCOPED_TRACE("key at " + place);
        const KeyCode code = key_at(dpy, place.c_str());
        ASSERT_NE(code, 0) << "the server names no key " << place;
        // Else this part of the check would pass for nothing.
        EXPECT_TRUE(carries_a_hand_letter(dpy, code)) << "the layout has no hand's letter here";
        w.press_code(code);
        std::this_thread::sleep_for(b.key_hold);
        w.release_code(code);
        std::optional<Hands> after = resting_hands(see, b, hands);
        ASSERT_TRUE(after) << "the hands never showed still";
        EXPECT_EQ(place_name(*after), place_name(*before));
        before = after;
    }
}

Shot full_screen_picture(Display *dpy, int scale)
{
    const Size screen = root_size(dpy);
    return picture_at_scale(screen_pixels(dpy), screen.w, screen.h, scale);
}

namespace {

// The two ways to switch, each pressed and released as a player does, and
// a key by place to steer the left hand with in full screen: up, then down
// again, with room for a long press under Wine before a limit.
struct Switch {
    const char *name;
    std::initializer_list<KeySym> press, release;
    const char *steer_place;
    int dy;
};

const Switch switches[] = {
    {"F11", {XK_F11}, {XK_F11}, "AD02", -1},
    {"Alt+Enter", {XK_Alt_L, XK_Return}, {XK_Return, XK_Alt_L}, "AC02", 1},
};

}  // namespace

static void press_switch(const GameWindow &w, const Switch &k, const Build &b)
{
    w.press(k.press);
    std::this_thread::sleep_for(b.key_hold);
    w.release(k.release);
}

int largest_scale(Size s)
{
    return std::max(1, std::min(s.w / 640, s.h / 480));
}

::testing::AssertionResult window_shows_hands_at_start(const GameWindow &w, Size expected,
                                                       Millis timeout, Millis pause)
{
    Size now{};
    const bool shown = wait_until(
        timeout,
        [&] {
            now = window_size(w.display(), w.id());
            const bool sized = expected.w ? now.w == expected.w && now.h == expected.h
                                          : now.w != 640 || now.h != 480;
            return sized &&
                   hands_at(window_picture_at(w, largest_scale(now)), left_start, right_start);
        },
        pause);
    if (shown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the " << now.w << "x" << now.h << " window (" << expected.w << "x" << expected.h
           << " wanted) never showed the picture x" << largest_scale(now)
           << ", centred, black around, the hands at their start places";
}

Shot window_picture(const GameWindow &w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(w.display(), w.id(), &a) || a.width != picture_w ||
        a.height != picture_h)
        return Shot{};
    int x, y;
    Window child;
    XTranslateCoordinates(w.display(), w.id(), a.root, 0, 0, &x, &y, &child);
    const Size screen = root_size(w.display());
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(picture_w, screen.w - x) - 1,
              y1 = std::min(picture_h, screen.h - y) - 1;
    if (x1 < x0 || y1 < y0)
        return Shot{};
    return w.shot(x0, y0, x1, y1);
}

void expect_full_screen_round_trips(const GameWindow &w, const Build &b, int scale)
{
    Display *dpy = w.display();
    const Capture in_window = [&] { return window_picture(w); };
    const Capture in_full_screen = [&] { return full_screen_picture(dpy, scale); };
    BothHands hands;
    for (const Switch &k : switches) {
        SCOPED_TRACE(k.name);
        const KeyCode steer_key = key_at(dpy, k.steer_place);
        ASSERT_NE(steer_key, 0);
        std::optional<Hands> before = resting_hands(in_window, b, hands);
        ASSERT_TRUE(before) << "the hands never showed still in the window";

        press_switch(w, k, b);
        const bool shown = watch(in_full_screen, b, 10s, [&](const Shot &s) {
            return hands_at(s, before->left, before->right);
        });
        ASSERT_TRUE(shown) << "full screen never showed the picture x" << scale
                           << ", centred, black around, the hands at " << place_name(*before);

        w.press_code(steer_key);
        std::this_thread::sleep_for(b.key_hold);
        w.release_code(steer_key);
        std::optional<Hands> moved = resting_hands(in_full_screen, b, hands);
        ASSERT_TRUE(moved) << "the hands never showed still in full screen";
        EXPECT_EQ(sign(moved->left.y - before->left.y), k.dy)
            << "the key at " << k.steer_place << " did not steer the left hand";
        EXPECT_EQ(place_name({before->left, moved->right}), place_name(*before))
            << "the right hand moved";

        press_switch(w, k, b);
        const bool back = watch(in_window, b, 10s, [&](const Shot &s) {
            return hands_at(s, moved->left, moved->right);
        });
        ASSERT_TRUE(back) << "the 640x480 window did not come back with the hands at "
                          << place_name(*moved);
    }
}
