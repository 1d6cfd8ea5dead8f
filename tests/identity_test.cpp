// Who the game's window says it belongs to, read from the real window under
// openbox: the class its menu entry names, the game's icon at every size a
// desktop asks for, its process and its machine.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros it would trip on
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "play_checks.h"
#include "x11_harness.h"

// The sizes of the icon a desktop asks for, from a title bar's to a large
// icon on a scaled screen (more may come), and the one compared pixel by
// pixel.
static const std::set<int> icon_sizes = {16, 24, 32, 48, 64, 128, 256};
static constexpr int compared_size = 48;

// One size of an icon as RGBA bytes, row by row.
using Rgba = std::vector<unsigned char>;

// The game's SVG rendered here at this size, as the build renders it, and
// read back as RGBA; empty if either tool failed.
static Rgba render_svg(int size)
{
    const std::string command = std::string(RSVG_CONVERT) + " --width " + std::to_string(size) +
                                " --height " + std::to_string(size) + " " + JUGGLE_ICON_SVG +
                                " | " + IMAGEMAGICK_CONVERT + " png:- -depth 8 RGBA:-";
    Rgba pixels(static_cast<size_t>(size) * size * 4);
    FILE *out = popen(command.c_str(), "r");
    if (out == nullptr)
        return {};
    const size_t got = std::fread(pixels.data(), 1, pixels.size(), out);
    if (pclose(out) != 0 || got != pixels.size())
        return {};
    return pixels;
}

// A window's property of format 32 as Xlib hands it over, longs whatever
// their width; empty if it has none.
static std::vector<unsigned long> cardinals(Display *dpy, Window w, const char *name)
{
    std::vector<unsigned long> values;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, LONG_MAX / 4, False,
                           XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
        if (format == 32) {
            const unsigned long *v = reinterpret_cast<const unsigned long *>(data);
            values.assign(v, v + n);
        }
        XFree(data);
    }
    return values;
}

// _NET_WM_ICON's images by size, each as RGBA; a malformed list gives none.
static std::map<int, Rgba> net_wm_icons(Display *dpy, Window w)
{
    const std::vector<unsigned long> v = cardinals(dpy, w, "_NET_WM_ICON");
    std::map<int, Rgba> icons;
    for (size_t at = 0; at + 2 <= v.size();) {
        const unsigned long width = v[at], height = v[at + 1];
        at += 2;
        if (width != height || width == 0 || width * height > v.size() - at)
            return {};
        Rgba &px = icons[static_cast<int>(width)];
        for (unsigned long i = 0; i < width * height; i++) {
            const unsigned long argb = v[at + i];
            px.insert(px.end(),
                      {static_cast<unsigned char>(argb >> 16),
                       static_cast<unsigned char>(argb >> 8), static_cast<unsigned char>(argb),
                       static_cast<unsigned char>(argb >> 24)});
        }
        at += width * height;
    }
    return icons;
}

// The StartupWMClass that the installed menu entry (data/juggle.desktop,
// renamed) names, or empty.
static std::string entry_wm_class()
{
    std::ifstream entry(JUGGLE_DESKTOP_ENTRY);
    const std::string key = "StartupWMClass=";
    for (std::string line; std::getline(entry, line);)
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return {};
}

// The pixels of a drawable, its size and depth asked of the server; empty
// if it has not that size.
static XImage *read_drawable(Display *dpy, Drawable d, int size, unsigned *depth)
{
    Window root;
    int x, y;
    unsigned w, h, border;
    if (!XGetGeometry(dpy, d, &root, &x, &y, &w, &h, &border, depth) ||
        w != static_cast<unsigned>(size) || h != static_cast<unsigned>(size))
        return nullptr;
    return XGetImage(dpy, d, 0, 0, w, h, AllPlanes, ZPixmap);
}

// Where the first set bit of a colour mask sits.
static int shift_of(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask >> shift & 1) == 0)
        shift++;
    return shift;
}

// The game under openbox, as players run it.
class Identity : public GameTest {
protected:
    Identity() : GameTest(native) {}
    void prepare_server() override { wm = std::make_unique<WindowManager>(*server); }
    Display *dpy() const { return server->display(); }

    std::unique_ptr<WindowManager> wm;
};

TEST_F(Identity, ClassIsTheMenuEntrysAndProcessAndMachineAreTheGames)
{
    const std::string wm_class = entry_wm_class();
    ASSERT_FALSE(wm_class.empty()) << "the menu entry names no StartupWMClass";
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(dpy(), window->id(), &hint));
    EXPECT_EQ(hint.res_name, wm_class);
    EXPECT_EQ(hint.res_class, wm_class);
    XFree(hint.res_name);
    XFree(hint.res_class);

    const std::vector<unsigned long> pid = cardinals(dpy(), window->id(), "_NET_WM_PID");
    ASSERT_EQ(pid.size(), 1U) << "no _NET_WM_PID";
    EXPECT_EQ(pid[0], static_cast<unsigned long>(game->pid()));

    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    XTextProperty machine{};
    ASSERT_TRUE(XGetWMClientMachine(dpy(), window->id(), &machine)) << "no WM_CLIENT_MACHINE";
    EXPECT_EQ(std::string(reinterpret_cast<char *>(machine.value), machine.nitems), host);
    XFree(machine.value);
}

TEST_F(Identity, NetWmIconHoldsEverySizeAndItsFortyEightIsTheSvgs)
{
    const std::map<int, Rgba> icons = net_wm_icons(dpy(), window->id());
    for (int size : icon_sizes)
        EXPECT_TRUE(icons.count(size)) << "no " << size << " px image";
    const Rgba svg = render_svg(compared_size);
    ASSERT_FALSE(svg.empty()) << "rsvg-convert or convert failed";
    ASSERT_TRUE(icons.count(compared_size));
    const Rgba &shown = icons.at(compared_size);
    int differing = 0;
    for (size_t i = 0; i < svg.size(); i++)
        differing += shown[i] != svg[i];
    EXPECT_EQ(differing, 0) << "of " << svg.size() << " RGBA bytes";
}

// The icon pixmap in WM_HINTS, which older managers show: the SVG at 48
// pixels, each of its opaque pixels in the mask and of its colour, each
// transparent one left out.
TEST_F(Identity, WmHintsIconIsTheSvg)
{
    XWMHints *hints = XGetWMHints(dpy(), window->id());
    ASSERT_NE(hints, nullptr);
    const long flags = hints->flags;
    const Pixmap icon = hints->icon_pixmap, mask = hints->icon_mask;
    XFree(hints);
    ASSERT_TRUE(flags & IconPixmapHint);
    ASSERT_TRUE(flags & IconMaskHint);
    unsigned icon_depth = 0, mask_depth = 0;
    XImage *colours = read_drawable(dpy(), icon, compared_size, &icon_depth);
    XImage *bits = read_drawable(dpy(), mask, compared_size, &mask_depth);
    const Rgba svg = render_svg(compared_size);
    ASSERT_NE(colours, nullptr) << "the icon pixmap is not " << compared_size << " pixels";
    ASSERT_NE(bits, nullptr) << "the icon mask is not " << compared_size << " pixels";
    ASSERT_FALSE(svg.empty()) << "rsvg-convert or convert failed";
    ASSERT_EQ(mask_depth, 1U);
    const Visual *v = DefaultVisual(dpy(), DefaultScreen(dpy()));
    int wrong_colour = 0, wrong_mask = 0;
    for (int y = 0; y < compared_size; y++)
        for (int x = 0; x < compared_size; x++) {
            const unsigned char *s = &svg[(static_cast<size_t>(y) * compared_size + x) * 4];
            const bool in_mask = XGetPixel(bits, x, y) != 0;
            if ((s[3] == 255 && !in_mask) || (s[3] == 0 && in_mask))
                wrong_mask++;
            const unsigned long p = XGetPixel(colours, x, y);
            const unsigned char rgb[] = {
                static_cast<unsigned char>((p & v->red_mask) >> shift_of(v->red_mask)),
                static_cast<unsigned char>((p & v->green_mask) >> shift_of(v->green_mask)),
                static_cast<unsigned char>((p & v->blue_mask) >> shift_of(v->blue_mask))};
            if (s[3] == 255 && (rgb[0] != s[0] || rgb[1] != s[1] || rgb[2] != s[2]))
                wrong_colour++;
        }
    XDestroyImage(colours);
    XDestroyImage(bits);
    EXPECT_EQ(icon_depth, static_cast<unsigned>(DefaultDepth(dpy(), DefaultScreen(dpy()))));
    EXPECT_EQ(wrong_mask, 0) << "pixels opaque in the SVG left out, or clear ones in";
    EXPECT_EQ(wrong_colour, 0) << "opaque pixels of another colour than the SVG's";
}
