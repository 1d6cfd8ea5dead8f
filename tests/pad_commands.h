// A gamepad for the real game where none can be plugged in: the game is
// started with pad_hook preloaded, which stands SDL's virtual controller in
// below SDL and takes its commands from a fifo that this end writes.
#ifndef PAD_COMMANDS_H
#define PAD_COMMANDS_H

#include "play_checks.h"  // first: it brings gtest in before Xlib

#include <SDL.h>

#include <string>
#include <vector>

class PadCommands {
public:
    PadCommands();
    ~PadCommands();
    PadCommands(const PadCommands &) = delete;
    PadCommands &operator=(const PadCommands &) = delete;

    // True once the fifo is there to write.
    bool ready() const { return fd_ >= 0; }
    // The game's command line with the hook preloaded and the fifo named.
    std::vector<std::string> command() const;
    // Plug the pad in or pull it out; move an axis (-32768 to 32767) or a
    // button; each shows at the game's next reading of its pads.
    bool send(const std::string &line) const;
    bool axis(SDL_GameControllerAxis a, int value) const;
    bool button(SDL_GameControllerButton b, bool down) const;

private:
    std::string folder_;
    int fd_ = -1;
};

// A fixture of the real game (GameTest or one built on it) with a pad: the
// game starts with the hook preloaded and the pad is plugged in once the
// game runs. The fixture is handed the build before it is made, as it only
// reads it in SetUp.
template <class Fixture>
class WithPad : public Fixture {
protected:
    explicit WithPad(const Build &b) : Fixture(with_pad), with_pad(b) {}

    void SetUp() override
    {
        ASSERT_TRUE(pad.ready());
        with_pad.command = pad.command();
        Fixture::SetUp();
        ASSERT_TRUE(pad.send("plug"));
    }

    PadCommands pad;

private:
    Build with_pad;
};

#endif
