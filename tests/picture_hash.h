// One number for a whole 8-bit picture: the game's frames, recorded inside
// the real binary, and the rules' frames, drawn on a memory bitmap, are
// compared by it.
#ifndef PICTURE_HASH_H
#define PICTURE_HASH_H

#include <allegro.h>

#include <cstdint>

// FNV-1a over every pixel, row by row; the size counts too.
inline std::uint64_t hash_picture(BITMAP *b)
{
    constexpr std::uint64_t offset = 14695981039346656037ull;
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t h = offset;
    auto mix = [&](unsigned byte) { h = (h ^ byte) * prime; };
    mix(static_cast<unsigned>(b->w));
    mix(static_cast<unsigned>(b->h));
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++)
            mix(b->line[y][x]);
    return h;
}

#endif
