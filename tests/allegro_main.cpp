// Test entry: the game's modules on a memory bitmap instead of a window.
#include <gtest/gtest.h>

#include "memory_screen.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!open_memory_screen("tests"))
        return EXIT_FAILURE;
    int result = RUN_ALL_TESTS();
    destroy_bitmap(screen);
    screen = nullptr;
    return result;
}
