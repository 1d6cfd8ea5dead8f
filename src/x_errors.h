// X errors on the presenter's own connection: never fatal, as a window
// manager's check window may be gone by the time it is read and the server
// may refuse a stage, and looked at only where a step asks, through a trap
// it holds while it makes its requests.
#ifndef X_ERRORS_H
#define X_ERRORS_H

#include <X11/Xlib.h>

#include <string>

// From now until end_quiet_errors: errors on dpy go to the trap that holds
// them, or nowhere; every other connection's to the handler that was there.
void quiet_errors(Display *dpy);

// Before dpy closes.
void end_quiet_errors();

// While it lives: the first error the server reports for a request made on
// the quiet connection since the trap was set.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *dpy);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    // Whether the server refused any request made since the trap was set;
    // waits for its answers first.
    bool refused();
    // What it said, once refused() is true.
    std::string text() const;

    // Xlib's handler while the connection is quiet.
    static int note(Display *d, XErrorEvent *e);

private:
    Display *dpy_;
    unsigned long since_;
    XErrorTrap *outer_;
    XErrorEvent first_{};
};

#endif
