/** @file xdnd_drop.cpp  vemra-xdnd-drop WINDOW FILE: drops FILE on an X window the way a file
 *  manager does, through the XDND protocol (version 5): it offers `text/uri-list`, moves
 *  over the window's middle, drops, hands the file's URI over the XdndSelection when the
 *  window asks for it and waits for the window's XdndFinished. Exit code 0 when the window
 *  took the drop, 1 when it refused it or did not answer within 10 s, 2 for a bad command
 *  line or no display. For the real-window tests: xdotool cannot drop files. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace {

constexpr long kXdndVersion = 5;

struct Atoms {
    Atom aware, selection, enter, position, status, drop, finished, actionCopy, uriList;
};

Atoms internAtoms(Display* display)
{
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return {atom("XdndAware"),    atom("XdndSelection"),  atom("XdndEnter"),
            atom("XdndPosition"), atom("XdndStatus"),     atom("XdndDrop"),
            atom("XdndFinished"), atom("XdndActionCopy"), atom("text/uri-list")};
}

/** The XDND version the window speaks, 0 when it takes no drops. */
long awareVersion(Display* display, Window window, const Atoms& atoms)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atoms.aware, 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr)
        return 0;
    long version = 0;
    if (type == XA_ATOM && format == 32 && count == 1) version = *reinterpret_cast<long*>(data);
    XFree(data);
    return version;
}

void sendMessage(Display* display, Window target, Atom type, const long (&data)[5])
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/** "file://" and the path with every byte outside the unreserved set and '/' escaped. */
std::string fileUri(const char* path)
{
    std::string uri = "file://";
    for (const unsigned char c : std::string(path)) {
        if (std::isalnum(c) != 0 || std::strchr("-._~/", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vemra-xdnd-drop WINDOW FILE\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const Window target = std::strtoul(argv[1], &end, 0);
    const bool windowRead = errno == 0 && end != argv[1] && *end == '\0';
    char* absolute = realpath(argv[2], nullptr);
    if (!windowRead || absolute == nullptr) {
        std::fprintf(stderr, "vemra-xdnd-drop: bad window %s or file %s\n", argv[1], argv[2]);
        return 2;
    }
    const std::string uri = fileUri(absolute);
    std::free(absolute);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "vemra-xdnd-drop: no display\n");
        return 2;
    }
    const Atoms atoms = internAtoms(display);
    const long version = awareVersion(display, target, atoms);
    if (version < 3) {
        std::fprintf(stderr, "vemra-xdnd-drop: window 0x%lx takes no drops\n", target);
        return 1;
    }
    const long speak = version < kXdndVersion ? version : kXdndVersion;

    // The source: a window of our own that owns the selection and hears the answers.
    const Window source =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &rootX, &rootY, &child);

    const long src = static_cast<long>(source);
    sendMessage(display, target, atoms.enter,
                {src, speak << 24, static_cast<long>(atoms.uriList), 0, 0});
    sendMessage(display, target, atoms.position,
                {src, 0, (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF), CurrentTime,
                 static_cast<long>(atoms.actionCopy)});

    enum class Stage { Offered, Dropped, Done } stage = Stage::Offered;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stage != Stage::Done) {
        if (std::chrono::steady_clock::now() > limit) {
            std::fprintf(stderr, "vemra-xdnd-drop: the window did not %s within 10 s\n",
                         stage == Stage::Offered ? "answer the offer" : "finish the drop");
            return 1;
        }
        if (XPending(display) == 0) {
            struct timespec pause {
                0, 10 * 1000 * 1000
            };
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == atoms.status &&
            stage == Stage::Offered) {
            if ((event.xclient.data.l[1] & 1) == 0) {
                std::fprintf(stderr, "vemra-xdnd-drop: the window refused the file\n");
                sendMessage(display, target, XInternAtom(display, "XdndLeave", False),
                            {src, 0, 0, 0, 0});
                return 1;
            }
            sendMessage(display, target, atoms.drop, {src, 0, CurrentTime, 0, 0});
            stage = Stage::Dropped;
        } else if (event.type == SelectionRequest) {
            // The window asks for the dropped data: the URI list, in the property it names.
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.selection == atoms.selection && request.target == atoms.uriList) {
                const Atom property = request.property != None ? request.property : request.target;
                XChangeProperty(display, request.requestor, property, atoms.uriList, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(uri.data()),
                                static_cast<int>(uri.size()));
                reply.xselection.property = property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            stage = Stage::Done;
        }
    }
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return 0;
}
