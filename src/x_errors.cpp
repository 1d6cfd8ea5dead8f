#include "x_errors.h"

static constexpr int error_text_size = 128;

// Xlib's handler for every other connection, kept for the whole process:
// Xlib has one handler, and a later connection must find the same one.
static XErrorHandler other_errors = nullptr;
// The connection whose errors are quiet, while it is open.
static Display *quiet = nullptr;
// The innermost trap now set on it, if any.
static XErrorTrap *innermost = nullptr;

void quiet_errors(Display *dpy)
{
    quiet = dpy;
    if (other_errors == nullptr)
        other_errors = XSetErrorHandler(XErrorTrap::note);
}

void end_quiet_errors()
{
    quiet = nullptr;
}

int XErrorTrap::note(Display *d, XErrorEvent *e)
{
    if (d != quiet || quiet == nullptr)
        return other_errors(d, e);
    XErrorTrap *t = innermost;
    if (t != nullptr && e->serial >= t->since_ && t->first_.error_code == Success)
        t->first_ = *e;
    return 0;
}

XErrorTrap::XErrorTrap(Display *dpy) : dpy_(dpy), since_(NextRequest(dpy)), outer_(innermost)
{
    innermost = this;
}

XErrorTrap::~XErrorTrap()
{
    // Errors still on their way belong to no trap once this one is gone.
    innermost = outer_;
}

bool XErrorTrap::refused()
{
    XSync(dpy_, False);
    return first_.error_code != Success;
}

std::string XErrorTrap::text() const
{
    char text[error_text_size] = "";
    XGetErrorText(dpy_, first_.error_code, text, sizeof text);
    return text;
}
