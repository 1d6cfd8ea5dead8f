// Built for the tests only, never part of the game: preloaded into the real
// game binary (LD_PRELOAD), it stands one gamepad in below SDL where no
// device can be made. It comes in at the game's own call to
// SDL_GameControllerUpdate, once SDL runs, and there takes the test's
// commands, one a line, from the fifo named by JUGGLE_PAD_FIFO:
//   plug | unplug | axis AXIS VALUE | button BUTTON 0|1
// (numbers of SDL's standard layout; VALUE -32768 to 32767). A command
// written at any moment of a frame shows in SDL at the next reading, as a
// real pad's movement would.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "virtual_pad.h"

namespace {

int commands = -1;
std::string pending;
SDL_Joystick *pad = nullptr;

void run(const std::string &line)
{
    std::istringstream in(line);
    std::string verb;
    int which = 0, value = 0;
    in >> verb >> which >> value;
    if (verb == "plug" && pad == nullptr)
        pad = plug_pad();
    else if (verb == "unplug" && pad != nullptr) {
        unplug_pad(pad);
        pad = nullptr;
    } else if (verb == "axis" && pad != nullptr)
        SDL_JoystickSetVirtualAxis(pad, which, static_cast<Sint16>(value));
    else if (verb == "button" && pad != nullptr)
        SDL_JoystickSetVirtualButton(pad, which, static_cast<Uint8>(value));
}

// Every whole line that has arrived.
void take_commands()
{
    if (commands < 0) {
        const char *fifo = std::getenv("JUGGLE_PAD_FIFO");
        if (fifo == nullptr)
            return;
        commands = open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (commands < 0)
            return;
    }
    char buf[256];
    for (ssize_t n; (n = read(commands, buf, sizeof buf)) > 0;)
        pending.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        run(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
}

}  // namespace

extern "C" void SDL_GameControllerUpdate(void)
{
    using Update = void (*)(void);
    static const Update real =
        reinterpret_cast<Update>(dlsym(RTLD_NEXT, "SDL_GameControllerUpdate"));
    take_commands();
    real();
}
