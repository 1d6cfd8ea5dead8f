/*
 * Makes a fifo in a new temporary folder, names it to the game through the environment, and writes
 * each pad command there as one line of text.
 */
#include "pad_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

PadCommands::PadCommands()
{
    // An array, as mkdtemp writes the name it made over the X's.
    char dir[] = "/tmp/juggle-pad-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    folder_ = dir;
    const std::string fifo = folder_ + "/commands";
    if (mkfifo(fifo.c_str(), 0600) != 0)
        return;
    // Read and write: writes never block or fail, whether or not the game
    // has opened its end yet.
    fd_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
}

PadCommands::~PadCommands()
{
    if (fd_ >= 0)
        close(fd_);
    if (!folder_.empty()) {
        // The fifo goes first: rmdir removes only an empty folder.
        std::remove((folder_ + "/commands").c_str());
        rmdir(folder_.c_str());
    }
}

std::vector<std::string> PadCommands::command() const
{
    return {"/usr/bin/env", "LD_PRELOAD=" JUGGLE_PAD_PRELOAD,
            "JUGGLE_PAD_FIFO=" + folder_ + "/commands", JUGGLE_BINARY};
}

bool PadCommands::send(const std::string &line) const
{
    // The newline ends the command for the hook, which runs whole lines only: axis 1 at -32767
    // goes out as "axis 1 -32767".
    const std::string l = line + "\n";
    return write(fd_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
}

bool PadCommands::axis(SDL_GameControllerAxis a, int value) const
{
    return send("axis " + std::to_string(a) + " " + std::to_string(value));
}

bool PadCommands::button(SDL_GameControllerButton b, bool down) const
{
    return send("button " + std::to_string(b) + " " + (down ? "1" : "0"));
}
