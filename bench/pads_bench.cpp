// The gamepads' share of a frame on an 8-bit memory bitmap: the game's own
// reading of its pads, with no pad and with one of SDL's virtual pads
// plugged in and pushed.
#include <benchmark/benchmark.h>

#include "memory_screen.h"
#include "pads.h"
#include "virtual_pad.h"

static void BM_ReadPads(benchmark::State &state)
{
    read_pads();  // SDL starts with the first frame, as in the game
    SDL_Joystick *pad = nullptr;
    if (state.range(0) > 0) {
        pad = plug_pad();
        if (pad == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        tilt(pad, SDL_CONTROLLER_AXIS_LEFTX, 0.7);
        tilt(pad, SDL_CONTROLLER_AXIS_LEFTY, -0.7);
    }
    for (auto _ : state)
        read_pads();
    stop_pads();
}
BENCHMARK(BM_ReadPads)->Arg(0)->Arg(1)->ArgName("pads");

int main(int argc, char **argv)
{
    if (!open_memory_screen("pads_bench"))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
