// Change the primary display's resolution as a Windows program does
// (ChangeDisplaySettingsEx, for this session only). Under Wine, Wine then
// sets the X screen's mode and tells every window (WM_DISPLAYCHANGE), which
// a change made with xrandr outside Wine does not.
//
// usage: set_resolution WIDTH HEIGHT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: set_resolution WIDTH HEIGHT\n");
        return 2;
    }
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = std::strtoul(argv[1], nullptr, 10);
    mode.dmPelsHeight = std::strtoul(argv[2], nullptr, 10);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "set_resolution: %sx%s refused (%ld)\n", argv[1], argv[2], result);
        return 1;
    }
    return 0;
}
