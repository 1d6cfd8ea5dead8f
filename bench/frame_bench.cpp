// Cost of one whole frame of play on an 8-bit memory bitmap, of the contact
// step alone, and the heap allocations a frame makes.
#include <benchmark/benchmark.h>

#include "balls.h"
#include "contact.h"
#include "hands.h"
#include "memory_screen.h"
#include "playfield.h"

// Every heap allocation in the process passes through here.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
static volatile long allocations = 0;
extern "C" void *malloc(size_t n)
{
    allocations = allocations + 1;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size)
{
    allocations = allocations + 1;
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n)
{
    allocations = allocations + 1;
    return __libc_realloc(p, n);
}

// Five balls in flight and the hands sweeping under them, so that frames
// include throws, side turns and relaunches.
static void start_play()
{
    set_balls();
    set_hands();
    timeunits = 1000;
}

static void steer(long frame)
{
    const bool out = (frame / 60) % 2;
    key[KEY_A] = key[KEY_L] = out;
    key[KEY_D] = key[KEY_J] = !out;
    key[KEY_W] = (frame / 25) % 2;
}

static void BM_Frame(benchmark::State &state)
{
    start_play();
    long frame = 0, contacts = 0;
    const long allocations_before = allocations;
    for (auto _ : state) {
        steer(frame++);
        play_frame();
        for (int k = 0; k < balls_in_play; k++)
            contacts += distance(ball[k].x, ball[k].y, left.x, left.y) <= r_ball + r_hand ||
                        distance(ball[k].x, ball[k].y, right.x, right.y) <= r_ball + r_hand;
    }
    state.counters["allocs/frame"] =
        static_cast<double>(allocations - allocations_before) / static_cast<double>(frame);
    state.counters["contacts/frame"] =
        static_cast<double>(contacts) / static_cast<double>(frame);
}
BENCHMARK(BM_Frame);

static void BM_ContactStep(benchmark::State &state)
{
    start_play();
    left = Hand{300, 400, 0, 0};
    Ball b{310, 370, 1.5, -2.0, 5.0};
    for (auto _ : state) {
        Ball c = b;
        rebound_ball(c);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ContactStep);

int main(int argc, char **argv)
{
    if (!open_memory_screen("frame_bench"))
        return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
