// A gamepad for the real game where none can be plugged in: the game is
// started with pad_hook preloaded, which stands SDL's virtual controller in
// below SDL and takes its commands from a fifo that this end writes.
#ifndef PAD_COMMANDS_H
#define PAD_COMMANDS_H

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

#endif
