// A fresh game on an 8-bit memory bitmap standing in for the window.
#ifndef FIXTURE_H
#define FIXTURE_H

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "balls.h"
#include "hands.h"
#include "playfield.h"

class Game : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(ball, 0, sizeof ball);
        std::srand(1);  // the C library's sequence before any seeding
        set_balls();
        set_hands();
        timeunits = 0;
        clear_keys();
        clear_bitmap(screen);
    }

    static void clear_keys()
    {
        for (int k = 0; k < KEY_MAX; k++)
            key[k] = 0;
    }

    // Park the hands far off the window so balls fly freely.
    static void park_hands()
    {
        left = Hand{-1000.0, -1000.0, 0.0, 0.0};
        right = Hand{-1000.0, 1000.0, 0.0, 0.0};
    }
};

#endif
