// The real binary's start-up and frame loop, seen from inside it by
// allegro_hook, preloaded between the game and its libraries: each start-up
// step that fails, and the frames the game draws, held against the rules'
// frames drawn by the same game modules on a memory bitmap.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "memory_screen.h"
#include "picture_hash.h"
#include "play_checks.h"
#include "playfield.h"

using namespace std::chrono_literals;

// The game's command line with the hook preloaded and these settings for it.
static std::vector<std::string> hooked_game(const std::vector<std::string> &settings)
{
    std::vector<std::string> command = {"/usr/bin/env", "LD_PRELOAD=" JUGGLE_ALLEGRO_PRELOAD};
    command.insert(command.end(), settings.begin(), settings.end());
    command.emplace_back(JUGGLE_BINARY);
    return command;
}

TEST(StartUp, EachStepThatFailsIsNamedWithAllegrosReasonAndEndsWithOne)
{
    struct Failure {
        const char *step, *reason, *message;
    };
    const Failure failures[] = {
        {"install_timer", "No timer driver", "juggle: install_timer failed: No timer driver"},
        {"set_gfx_mode", "Unable to find a suitable graphics driver",
         "juggle: set_gfx_mode (640x480, 8-bit window) failed: Unable to find a suitable "
         "graphics driver"},
        {"install_keyboard", "Can not grab keyboard",
         "juggle: install_keyboard failed: Can not grab keyboard"},
    };
    XServer server;
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.step);
        GameProcess game(server.name().c_str(),
                         hooked_game({std::string("JUGGLE_FAIL=") + f.step,
                                      std::string("JUGGLE_FAIL_REASON=") + f.reason}));
        std::optional<int> status = game.wait_exit(hang_guard);
        ASSERT_TRUE(status) << "the game went on past its failed step";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_EQ(game.error_text(), std::string(f.message) + "\n");
    }
}

// What the hook wrote of one run.
struct Recording {
    std::vector<unsigned> seeds;
    std::vector<unsigned> rests;             // each frame's rest, in ms
    std::vector<std::uint64_t> pictures;     // each frame's picture, before its rest
    bool seeded_before_first_frame = false;  // every srand came before the first rest
};

static Recording read_recording(const std::string &path)
{
    Recording r;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string call;
        words >> call;
        if (call == "srand") {
            r.seeds.emplace_back();
            words >> r.seeds.back();
            r.seeded_before_first_frame = r.rests.empty();
        } else if (call == "rest") {
            unsigned ms = 0;
            std::uint64_t picture = 0;
            if (words >> ms >> std::hex >> picture) {
                r.rests.push_back(ms);
                r.pictures.push_back(picture);
            }
        }
    }
    return r;
}

class RecordedGame : public GameTest {
protected:
    // Built on before recording_ exists: GameTest only keeps the reference
    // until SetUp, which fills it in first.
    RecordedGame() : GameTest(recording_) {}

    void SetUp() override
    {
        char dir[] = "/tmp/juggle-record-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder_ = dir;
        path = folder_ + "/calls";
        recording_ = native;
        recording_.command = hooked_game({"JUGGLE_RECORD=" + path});
        started = std::time(nullptr);
        GameTest::SetUp();
    }

    void TearDown() override
    {
        std::remove(path.c_str());
        rmdir(folder_.c_str());
    }

    std::string path;
    std::time_t started = 0;

private:
    std::string folder_;
    Build recording_;
};

TEST_F(RecordedGame, FirstFramesAreTheRulesFramesSeededFromTheClockEachRestingTenMs)
{
    // Past ball 4's entry and ball 0's first relaunch (frame 588 with the
    // hands left alone), whose colour is the first drawn after the seeding.
    constexpr size_t frames = 600;
    // A guard against a game that stops drawing, far beyond the six seconds
    // or so those frames take at the game's pace; nothing is timed.
    constexpr Millis frames_guard = std::chrono::seconds(60);
    ASSERT_TRUE(wait_until(
        frames_guard, [&] { return read_recording(path).rests.size() >= frames; }, 50ms))
        << "the game drew fewer than " << frames << " frames";
    window->hold({XK_Escape}, build.key_hold);
    expect_clean_exit();
    const std::time_t ended = std::time(nullptr);

    const Recording r = read_recording(path);
    ASSERT_EQ(r.seeds.size(), 1u) << "the generator must be seeded once";
    EXPECT_TRUE(r.seeded_before_first_frame);
    EXPECT_GE(r.seeds[0], static_cast<unsigned>(started)) << "seeded from the clock";
    EXPECT_LE(r.seeds[0], static_cast<unsigned>(ended)) << "seeded from the clock";
    for (size_t f = 0; f < r.rests.size(); f++)
        ASSERT_EQ(r.rests[f], 10u) << "frame " << f;

    // The rules: five balls from the unseeded generator, then the seed,
    // hands at their start places, the counter from 0, on a black screen.
    static const bool opened = open_memory_screen("startup_tests");
    ASSERT_TRUE(opened);
    clear_bitmap(screen);
    std::memset(ball, 0, sizeof ball);
    std::srand(1);  // the C library's sequence before any seeding
    set_balls();
    std::srand(r.seeds[0]);
    set_hands();
    timeunits = 0;
    for (size_t f = 0; f < frames; f++) {
        play_frame();
        ASSERT_EQ(hash_picture(screen), r.pictures[f])
            << "the game's frame " << f << " (counted from 0) is not the rules' frame";
    }
}
