// Test entry: Allegro without a system driver, and a memory bitmap as screen.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        std::fprintf(stderr, "install_allegro(SYSTEM_NONE) failed: %s\n", allegro_error);
        return EXIT_FAILURE;
    }
    screen = create_bitmap_ex(8, 640, 480);
    if (!screen) {
        std::fprintf(stderr, "cannot create the 640x480 test bitmap\n");
        return EXIT_FAILURE;
    }
    int result = RUN_ALL_TESTS();
    destroy_bitmap(screen);
    screen = nullptr;
    return result;
}
