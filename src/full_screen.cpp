#include "full_screen.h"

#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "picture.h"
#include "present.h"

// The picture is compared with what the stage shows in bands of this many
// rows, one box a band: a few boxes a frame, each little larger than what
// changed in it.
static constexpr int band_rows = 16;
static constexpr int max_boxes = picture_h / band_rows;

// Presses of F11 or Alt+Enter not acted on yet; counted on Allegro's input
// thread, taken on the game's.
static std::atomic<int> switches_requested{0};
// Whether each switch key is down, so that its auto-repeat counts once.
// Only the keyboard callback touches them, and Allegro calls it from one
// thread at a time.
static bool f11_down = false;
static bool enter_down = false;

// While a stage is up: the game draws on picture, Allegro's own screen
// waits in window_screen, and shown holds what the stage shows now.
static BITMAP *picture = nullptr;
static BITMAP *shown = nullptr;
static BITMAP *window_screen = nullptr;
// Whether the stage up is full screen's.
static bool full_screen = false;
// The window's size when last polled, which is the stage's while one is
// up, and whether all of the stage must be drawn again.
static int window_w = picture_w;
static int window_h = picture_h;
static bool draw_whole = false;
// Whether the first frame has fitted the window to the desktop.
static bool window_fitted = false;
// A window size the desktop could not put a stage on: not asked again
// until the window has another size.
static int refused_w = 0;
static int refused_h = 0;

// Count a press of a switch key that was up: one switch per press.
static void note_switch_key(bool pressed, bool &down, bool counts)
{
    if (pressed && !down && counts)
        switches_requested++;
    down = pressed;
}

void note_full_screen_key(int code, bool pressed)
{
    if (code == KEY_F11)
        note_switch_key(pressed, f11_down, true);
    else if (code == KEY_ENTER)
        note_switch_key(pressed, enter_down, key[KEY_ALT] != 0 || key[KEY_ALTGR] != 0);
}

void request_full_screen_switch()
{
    switches_requested++;
}

bool in_full_screen()
{
    return full_screen;
}

static bool has_stage()
{
    return picture != nullptr;
}

static void free_pictures()
{
    destroy_bitmap(picture);
    destroy_bitmap(shown);
    picture = shown = nullptr;
}

// Carry on drawing the same picture, now in memory, and show it larger:
// in full screen, or in the window as it is; false if the desktop cannot.
static bool put_up_stage(bool over_screen)
{
    picture = create_bitmap_ex(picture_depth, picture_w, picture_h);
    shown = create_bitmap_ex(picture_depth, picture_w, picture_h);
    if (picture == nullptr || shown == nullptr || !open_stage(over_screen)) {
        free_pictures();
        return false;
    }
    blit(screen, picture, 0, 0, 0, 0, picture_w, picture_h);
    window_screen = screen;
    screen = picture;
    full_screen = over_screen;
    draw_whole = true;
    return true;
}

// Back to drawing straight on the window, which gets the picture as it is.
static void take_down_stage()
{
    close_stage();
    screen = window_screen;
    blit(picture, screen, 0, 0, 0, 0, picture_w, picture_h);
    free_pictures();
    full_screen = false;
}

// Outside full screen, a stage exactly while the window is not the
// picture's size, unless the desktop refused one at this size.
static void follow_window_size()
{
    const bool other_size = window_w != picture_w || window_h != picture_h;
    const bool refused = window_w == refused_w && window_h == refused_h;
    if (other_size && !refused && !has_stage()) {
        if (!put_up_stage(false)) {
            refused_w = window_w;
            refused_h = window_h;
        }
    } else if (!other_size && has_stage()) {
        take_down_stage();
    }
}

void switch_full_screen_on_request()
{
    if (!window_fitted) {
        fit_window();
        window_fitted = true;
    }
    draw_whole = poll_window(&window_w, &window_h) || draw_whole;
    // Two presses within one frame cancel out.
    if (switches_requested.exchange(0) % 2 == 0) {
        if (!full_screen)
            follow_window_size();
        return;
    }
    const bool into_full_screen = !full_screen;
    if (has_stage())
        take_down_stage();
    // Out of full screen, the window's own size comes back in a later
    // frame's poll, and with it a stage if that size needs one.
    if (into_full_screen)
        put_up_stage(true);
}

void leave_full_screen_for_exit()
{
    if (has_stage()) {
        screen = window_screen;
        free_pictures();
    }
    full_screen = false;
    drop_stage();
}

// The largest whole factor at which the picture fits the stage (never below
// 1), centred.
static Placement place_picture(int w, int h)
{
    const int scale = std::max(1, std::min(w / picture_w, h / picture_h));
    return {(w - picture_w * scale) / 2, (h - picture_h * scale) / 2, scale};
}

// The first and last columns where two rows differ; false if they do not.
static bool find_difference(const unsigned char *a, const unsigned char *b, int *first,
                            int *last)
{
    if (std::memcmp(a, b, picture_w) == 0)
        return false;
    int i = 0, j = picture_w - 1;
    while (a[i] == b[i])
        i++;
    while (a[j] == b[j])
        j--;
    *first = i;
    *last = j;
    return true;
}

// The part of one band of rows that changed since it was shown, noted as
// shown; false if nothing did.
static bool find_band_change(int top, Box *box)
{
    int x0 = picture_w, x1 = -1, y0 = -1, y1 = -1;
    for (int y = top; y < top + band_rows; y++) {
        int first, last;
        if (!find_difference(picture->line[y], shown->line[y], &first, &last))
            continue;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        if (y0 < 0)
            y0 = y;
        y1 = y;
        std::memcpy(shown->line[y], picture->line[y], picture_w);
    }
    if (y0 < 0)
        return false;
    *box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return true;
}

void present_full_screen()
{
    if (!has_stage())
        return;
    Box boxes[max_boxes];
    int count = 0;
    if (draw_whole) {
        blit(picture, shown, 0, 0, 0, 0, picture_w, picture_h);
        boxes[count++] = {0, 0, picture_w, picture_h};
    } else {
        for (int top = 0; top < picture_h; top += band_rows)
            if (find_band_change(top, &boxes[count]))
                count++;
    }
    if (count > 0)
        show_boxes(picture, boxes, count, place_picture(window_w, window_h), draw_whole);
    draw_whole = false;
}
