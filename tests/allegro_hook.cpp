// Built for the tests only, never part of the game: preloaded into the real
// game binary (LD_PRELOAD), it stands at the game's boundary with Allegro and
// the C library, where a test cannot reach otherwise.
//   JUGGLE_FAIL=STEP (install_timer, set_gfx_mode or install_keyboard) and
//   JUGGLE_FAIL_REASON=TEXT: that call fails as Allegro's own calls fail,
//   -1 with TEXT in allegro_error, and installs nothing.
//   JUGGLE_RECORD=FILE: each srand the game calls writes "srand SEED", and
//   each rest "rest MS HASH", HASH the picture the frame left on the screen
//   (picture_hash.h). Calls from inside the libraries are not the game's and
//   are not written.
#include <allegro.h>
#include <dlfcn.h>
#include <link.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture_hash.h"

namespace {

// The real function of this name, further down the search order.
template <class Function>
Function *next(const char *name)
{
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

// -1 with the test's reason when this is the step to fail, else 0.
int fail_if_asked(const char *step)
{
    const char *fail = std::getenv("JUGGLE_FAIL");
    if (fail == nullptr || std::strcmp(fail, step) != 0)
        return 0;
    const char *reason = std::getenv("JUGGLE_FAIL_REASON");
    std::snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "%s", reason ? reason : "");
    return -1;
}

struct Lookup {
    std::uintptr_t address;
    bool inside;
};

// Whether the address lies in the first object listed, the program itself.
int in_program(dl_phdr_info *info, size_t, void *data)
{
    auto *lookup = static_cast<Lookup *>(data);
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && lookup->address >= start &&
            lookup->address < start + segment.p_memsz)
            lookup->inside = true;
    }
    return 1;
}

bool called_by_game(const void *return_address)
{
    Lookup lookup{reinterpret_cast<std::uintptr_t>(return_address), false};
    dl_iterate_phdr(in_program, &lookup);
    return lookup.inside;
}

// The record file, opened at the first line; null without JUGGLE_RECORD.
std::FILE *record()
{
    static std::FILE *file = [] {
        const char *path = std::getenv("JUGGLE_RECORD");
        return path ? std::fopen(path, "we") : nullptr;
    }();
    return file;
}

// The screen's picture as it is now; the window's own bitmap is read
// through a memory copy, as Allegro may keep it in its own form.
std::uint64_t hash_screen()
{
    static BITMAP *copy = nullptr;
    if (copy == nullptr)
        copy = create_bitmap_ex(8, screen->w, screen->h);
    blit(screen, copy, 0, 0, 0, 0, screen->w, screen->h);
    return hash_picture(copy);
}

}  // namespace

extern "C" {

int install_timer(void)
{
    static auto *const real = next<int(void)>("install_timer");
    return fail_if_asked("install_timer") ? -1 : real();
}

int set_gfx_mode(int card, int w, int h, int v_w, int v_h)
{
    static auto *const real = next<int(int, int, int, int, int)>("set_gfx_mode");
    return fail_if_asked("set_gfx_mode") ? -1 : real(card, w, h, v_w, v_h);
}

int install_keyboard(void)
{
    static auto *const real = next<int(void)>("install_keyboard");
    return fail_if_asked("install_keyboard") ? -1 : real();
}

void srand(unsigned int seed) noexcept
{
    static auto *const real = next<void(unsigned int)>("srand");
    if (record() && called_by_game(__builtin_return_address(0))) {
        std::fprintf(record(), "srand %u\n", seed);
        std::fflush(record());
    }
    real(seed);
}

void rest(unsigned int time)
{
    static auto *const real = next<void(unsigned int)>("rest");
    if (record() && called_by_game(__builtin_return_address(0))) {
        std::fprintf(record(), "rest %u %016" PRIx64 "\n", time, hash_screen());
        std::fflush(record());
    }
    real(time);
}

}  // extern "C"
