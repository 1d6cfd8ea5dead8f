// Frame pacing on a real X server: blocks of the game's frame (the
// platform's work at its start with the gamepads' reading, hand phase, ball
// phase, the platform's work at its end, rest) with no pad and with one of
// SDL's virtual pads plugged in and pushed, alternate with blocks of a bare
// rest, in one process, so that drift of the machine falls on all alike.
//
// usage: pacing_bench [window | full | stretch]
//   window   the game's 640x480 window, drawn straight (the default)
//   full     full screen, as F11 makes it; also the work of the frames
//            that switch out of full screen and back in
//   stretch  the way full screen is not made: a window as large as the
//            screen, the whole picture stretch_blit onto Allegro's screen
//            each frame
#include <allegro.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "balls.h"
#include "full_screen.h"
#include "hands.h"
#include "platform.h"
#include "playfield.h"
#include "virtual_pad.h"

static constexpr int blocks = 20;
static constexpr int frames_per_block = 100;
static constexpr int frame_rest_ms = 10;
static constexpr int picture_w = 640;
static constexpr int picture_h = 480;
// Frames for full screen to settle before the count starts.
static constexpr int warm_up_frames = 50;
// Switches out of full screen and back timed, each pair a few frames apart.
static constexpr int timed_switches = 20;
static constexpr int frames_between_switches = 10;
static constexpr double frames = blocks * frames_per_block;

using Clock = std::chrono::steady_clock;

struct Series {
    std::vector<double> period_ms;
    double cpu_s = 0;
};

static double cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// For stretch: the picture the game draws on, and Allegro's screen it is
// stretched onto, as large as it fits.
static BITMAP *picture = nullptr;
static BITMAP *window_screen = nullptr;
static int stretch_scale = 1;

// One frame of play, with what the platform does at its edges.
static void play_platform_frame()
{
    platform_frame_start();
    play_frame();
    platform_frame_end();
    if (picture != nullptr) {
        const int w = picture_w * stretch_scale, h = picture_h * stretch_scale;
        stretch_blit(picture, window_screen, 0, 0, picture_w, picture_h,
                     (window_screen->w - w) / 2, (window_screen->h - h) / 2, w, h);
    }
}

// Run one block of frames, each ending in the game's rest.
static void run_block(Series &s, bool play)
{
    const double cpu0 = cpu_seconds();
    auto t0 = Clock::now();
    for (int i = 0; i < frames_per_block; i++) {
        if (play)
            play_platform_frame();
        rest(frame_rest_ms);
        const auto t1 = Clock::now();
        s.period_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        t0 = t1;
    }
    s.cpu_s += cpu_seconds() - cpu0;
}

static double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// The work of one frame that switches, in microseconds, rest not included.
static double time_switch_frame()
{
    request_full_screen_switch();
    const auto t0 = Clock::now();
    play_platform_frame();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    rest(frame_rest_ms);
    return us;
}

// Out of full screen and back in, again and again: what the frame that
// switches costs, against a frame's 10 ms.
static void report_switches()
{
    std::vector<double> leave_us, enter_us;
    for (int i = 0; i < timed_switches; i++) {
        leave_us.push_back(time_switch_frame());
        for (int f = 0; f < frames_between_switches; f++) {
            play_platform_frame();
            rest(frame_rest_ms);
        }
        enter_us.push_back(time_switch_frame());
        for (int f = 0; f < frames_between_switches; f++) {
            play_platform_frame();
            rest(frame_rest_ms);
        }
    }
    std::printf("%-30s %12s %12s\n", "switching frame (us)", "median", "max");
    for (const auto &[label, v] :
         {std::pair{"leaving", &leave_us}, std::pair{"entering", &enter_us}})
        std::printf("%-30s %12.1f %12.1f\n", label, percentile(*v, 0.5), percentile(*v, 1.0));
}

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "window";
    const bool full = std::strcmp(mode, "full") == 0;
    const bool stretch = std::strcmp(mode, "stretch") == 0;
    if (!full && !stretch && std::strcmp(mode, "window") != 0) {
        std::fprintf(stderr, "usage: pacing_bench [window | full | stretch]\n");
        return EXIT_FAILURE;
    }
    set_balls();
    if (allegro_init() != 0 || install_timer() != 0) {
        std::fprintf(stderr, "pacing_bench: cannot start Allegro (no display?)\n");
        return EXIT_FAILURE;
    }
    set_color_depth(8);
    int window_w = picture_w, window_h = picture_h;
    if (stretch && get_desktop_resolution(&window_w, &window_h) != 0) {
        std::fprintf(stderr, "pacing_bench: no desktop size\n");
        return EXIT_FAILURE;
    }
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, window_w, window_h, 0, 0) != 0) {
        std::fprintf(stderr, "pacing_bench: set_gfx_mode failed: %s\n", allegro_error);
        return EXIT_FAILURE;
    }
    set_hands();
    // Keep the hands sweeping so that balls get thrown as in play.
    key[KEY_W] = key[KEY_J] = 1;
    if (full) {
        request_full_screen_switch();
        for (int i = 0; i < warm_up_frames; i++) {
            play_platform_frame();
            rest(frame_rest_ms);
        }
        if (!in_full_screen()) {
            std::fprintf(stderr, "pacing_bench: full screen did not start\n");
            return EXIT_FAILURE;
        }
        report_switches();
    }
    if (stretch) {
        stretch_scale = std::max(1, std::min(window_w / picture_w, window_h / picture_h));
        picture = create_bitmap_ex(8, picture_w, picture_h);
        window_screen = screen;
        screen = picture;
    }

    // The first frame starts SDL's game controllers, as in the game.
    platform_frame_start();
    Series game, padded, bare;
    for (int b = 0; b < blocks; b++) {
        run_block(game, true);
        // The left stick pushed up and right all through the block.
        SDL_Joystick *pad = plug_pad();
        if (pad == nullptr) {
            std::fprintf(stderr, "pacing_bench: no virtual pad: %s\n", SDL_GetError());
            return EXIT_FAILURE;
        }
        tilt(pad, SDL_CONTROLLER_AXIS_LEFTX, 0.7);
        tilt(pad, SDL_CONTROLLER_AXIS_LEFTY, -0.7);
        run_block(padded, true);
        unplug_pad(pad);
        run_block(bare, false);
    }
    if (picture != nullptr) {
        screen = window_screen;
        destroy_bitmap(picture);
    }
    platform_before_exit();
    allegro_exit();
    platform_finish();

    std::printf("%s\n", mode);
    const double bm = percentile(bare.period_ms, 0.5), b99 = percentile(bare.period_ms, 0.99);
    std::printf("%-30s %12s %12s %8s\n", "frame period (ms)", "frame", "bare rest", "ratio");
    for (const auto &[label, s] : {std::pair{"no pad", &game}, std::pair{"one pad", &padded}}) {
        const double m = percentile(s->period_ms, 0.5), p99 = percentile(s->period_ms, 0.99);
        std::printf("%-30s %12.3f %12.3f %8.4f\n", (std::string(label) + ", median").c_str(), m,
                    bm, m / bm);
        std::printf("%-30s %12.3f %12.3f %8.4f\n",
                    (std::string(label) + ", 99th percentile").c_str(), p99, b99, p99 / b99);
        std::printf("%-30s %12.1f %12.1f %8.4f\n",
                    (std::string(label) + ", CPU per frame (us)").c_str(),
                    s->cpu_s / frames * 1e6, bare.cpu_s / frames * 1e6, s->cpu_s / bare.cpu_s);
    }
    return EXIT_SUCCESS;
}
