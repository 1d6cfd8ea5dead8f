// The hands' keys are read by their place on the keyboard, not by their
// labels: the game under keyboard layouts set on its X server by setxkbmap,
// keys pressed by keycode as a player's fingers find them.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <X11/XKBlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "play_checks.h"
#include "x11_harness.h"

struct Layout {
    const char *name;
    std::vector<std::string> setxkbmap;
    // The layout group locked before the game starts, counted from 0.
    unsigned group;
    // XKB places where the layout puts a hand's letter away from its US
    // place: pressed, they must move nothing.
    std::vector<std::string> idle_places;
};

static void PrintTo(const Layout &l, std::ostream *os)
{
    *os << l.name;
}

// Places of Dvorak's W, S, D, I, J, K, L (A keeps its place).
static const std::vector<std::string> dvorak_idle = {"AB08", "AC10", "AC06", "AC05",
                                                     "AB03", "AB04", "AD10"};

static const Layout layouts[] = {
    {"us", {"-layout", "us"}, 0, {}},
    {"fr", {"-layout", "fr"}, 0, azerty_idle_places},
    {"de", {"-layout", "de"}, 0, {}},
    {"ru", {"-layout", "ru"}, 0, {}},
    {"dvorak", {"-layout", "us", "-variant", "dvorak"}, 0, dvorak_idle},
    // Allegro reads only a key's first group, Cyrillic here.
    {"ru_with_us_locked", {"-layout", "ru,us"}, 1, {}},
};

class OnLayout : public GameTest, public ::testing::WithParamInterface<Layout> {
protected:
    OnLayout() : GameTest(native) {}
    void prepare_server() override
    {
        const Layout &l = GetParam();
        ASSERT_TRUE(set_layout(*server, l.setxkbmap));
        if (l.group == 0)
            return;
        Display *dpy = server->display();
        ASSERT_TRUE(XkbLockGroup(dpy, XkbUseCoreKbd, l.group));
        XkbStateRec state;
        ASSERT_TRUE(wait_until(Millis(2000), [&] {
            return XkbGetState(dpy, XkbUseCoreKbd, &state) == Success && state.group == l.group;
        })) << "the group did not lock";
    }
};

TEST_P(OnLayout, KeysSteerByPlaceAndEscapeEndsTheGame)
{
    BothHands hands;
    expect_keys_steer_by_place(*window, native, GetParam().idle_places, hands);
    window->hold({XK_Escape}, native.key_hold);
    expect_clean_exit();
}

INSTANTIATE_TEST_SUITE_P(Layouts, OnLayout, ::testing::ValuesIn(layouts),
                         [](const auto &info) { return std::string(info.param.name); });

class LayoutSwitch : public GameTest {
protected:
    LayoutSwitch() : GameTest(native) {}
    void prepare_server() override { ASSERT_TRUE(set_layout(*server, {"-layout", "us"})); }
};

// Allegro reads the keyboard's mapping again on every change: the places
// must hold through each switch of the layout during play.
TEST_F(LayoutSwitch, KeysSteerByPlaceAfterEachSwitchDuringPlay)
{
    BothHands hands;
    expect_keys_steer_by_place(*window, native, {}, hands);
    ASSERT_TRUE(set_layout(*server, {"-layout", "fr"}));
    expect_keys_steer_by_place(*window, native, azerty_idle_places, hands);
    ASSERT_TRUE(set_layout(*server, {"-layout", "ru"}));
    expect_keys_steer_by_place(*window, native, {}, hands);
    window->hold({XK_Escape}, native.key_hold);
    expect_clean_exit();
}

// A server whose keys have none of the usual place names: every name of its
// keymap in lower case (AD02 becomes ad02), the keys and symbols the same.
class NoPlaceNames : public GameTest {
protected:
    NoPlaceNames() : GameTest(native) {}
    void prepare_server() override
    {
        const std::string &d = server->name();
        const std::string rename = "xkbcomp -xkb " + d +
                                   " - | sed -E 's/<([A-Z][A-Z0-9]{3})>/<\\L\\1>/g' | "
                                   "xkbcomp -w 0 - " +
                                   d;
        ASSERT_EQ(std::system(rename.c_str()), 0);
        ASSERT_EQ(key_at(server->display(), "AD02"), 0) << "the names are still there";
    }
};

// Nothing to go by but the labels: the game reads them as it always did.
TEST_F(NoPlaceNames, KeysSteerByLabel)
{
    expect_held_keys_reach_the_limits(*window, native);
    window->hold({XK_Escape}, native.key_hold);
    expect_clean_exit();
}
