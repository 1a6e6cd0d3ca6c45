/*
 * Wraps one Xlib connection in calls that tests use to find windows, read their state and
 * geometry, and act on them. Most queries take the same path: a name is interned to an atom,
 * read_property() fetches the property from the root or from a window, and the raw longs are
 * turned into ids, flags or numbers. Title and class searches run over top_level_windows(), and
 * the waiting variants repeat such a search until it succeeds or time runs out. The queries use
 * display_ without a null check, so the connection must have opened before they are called. Key
 * presses and screenshots go through external programs instead and do not touch the connection.
 */
#include "bed/x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "bed/program.hpp"
#include "bed/wait.hpp"

namespace bed {
namespace {

// Limits how long run_tool() waits for one external program to exit.
constexpr auto kToolTimeout = std::chrono::seconds(20);

// Windows vanish between listing and reading them; the default handler would end the test.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// The handler belongs to the whole process, not to one connection, so one installation serves all
// X11 objects and also covers other Xlib users in the process.
void install_error_handler_once() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(ignore_x_error); });
}

Display* as_display(void* display) {
    return static_cast<Display*>(display);
}

// One property as a vector of items of its format (8, 16 or 32 bits; 32 arrives as long).
template <class Item>
std::vector<Item> read_property(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // The length is counted in 32-bit units, so at most 65536 * 4 = 262144 bytes are read. A
    // missing property, or one of another type, yields no items, which callers see as an empty
    // vector.
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type,
                           &actual_format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        // Item has to fit the format: Xlib delivers format 32 as an array of long even where long
        // has 64 bits, so reading such a property as int would split the values wrongly.
        auto* typed = reinterpret_cast<Item*>(data);
        items.assign(typed, typed + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

// False creates the atom when the server does not know it yet, so a name nobody has used simply
// matches no property.
Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// The first element is the program and the rest are its arguments, so the command must not be
// empty. A failed start, no exit code within the limit and a nonzero code all come back as false.
bool run_tool(std::vector<std::string> command) {
    ProgramOptions options;
    options.binary = command.front();
    options.arguments.assign(command.begin() + 1, command.end());
    options.echo = Echo::yes;
    Program tool(std::move(options));
    if (!tool.started()) {
        std::fprintf(stderr, "bed: %s\n", tool.start_error().c_str());
        return false;
    }
    auto code = tool.wait_exit(kToolTimeout);
    return code && *code == 0;
}

}  // namespace

// An unset DISPLAY becomes an empty name, because building a std::string from a null pointer is
// undefined.
X11::X11() : X11(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "") {}

X11::X11(const std::string& display_name) : display_name_(display_name) {
    install_error_handler_once();
    // XOpenDisplay("") would fall back to the DISPLAY variable, so an empty name leaves the object
    // without a connection instead.
    if (!display_name_.empty()) {
        display_ = XOpenDisplay(display_name_.c_str());
    }
}

X11::~X11() {
    if (display_ != nullptr) {
        XCloseDisplay(as_display(display_));
    }
}

WindowId X11::root() const {
    return DefaultRootWindow(as_display(display_));
}

Rect X11::screen() const {
    Display* display = as_display(display_);
    const int number = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, number), DisplayHeight(display, number)};
}

int X11::depth() const {
    Display* display = as_display(display_);
    return DefaultDepth(display, DefaultScreen(display));
}

bool X11::window_manager_running() {
    Display* display = as_display(display_);
    auto check =
        read_property<long>(display, root(), atom(display, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    return !check.empty() && check.front() != 0;
}

// Prefers the window manager's own client list. An empty list is final while a window manager
// runs; only without one are the viewable children of the root taken, since nothing has reparented
// them into frames.
std::vector<WindowId> X11::top_level_windows() {
    Display* display = as_display(display_);
    // Sends the buffered requests and waits until the server has handled them; False keeps queued
    // events.
    XSync(display, False);
    auto clients =
        read_property<long>(display, root(), atom(display, "_NET_CLIENT_LIST"), XA_WINDOW);
    std::vector<WindowId> windows(clients.begin(), clients.end());
    if (!windows.empty() || window_manager_running()) {
        return windows;
    }
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root(), &root_return, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (is_viewable(children[i])) {
                windows.push_back(children[i]);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return windows;
}

// The UTF-8 name comes first, and the older WM_NAME is read only if that one is absent or empty. A
// window that has neither, or is gone, gives an empty string.
std::string X11::title(WindowId window) {
    Display* display = as_display(display_);
    auto utf8 = read_property<char>(display, window, atom(display, "_NET_WM_NAME"),
                                    atom(display, "UTF8_STRING"));
    if (!utf8.empty()) {
        // Property data is copied by its length, not up to a terminating zero.
        return std::string(utf8.begin(), utf8.end());
    }
    char* name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

WmClass X11::wm_class(WindowId window) {
    XClassHint hint{};
    WmClass result;
    // Xlib allocates the two strings separately, so each is copied and freed by itself.
    if (XGetClassHint(as_display(display_), window, &hint) != 0) {
        if (hint.res_name != nullptr) {
            result.instance = hint.res_name;
            XFree(hint.res_name);
        }
        if (hint.res_class != nullptr) {
            result.class_name = hint.res_class;
            XFree(hint.res_class);
        }
    }
    return result;
}

// The value is whatever the client wrote on its window; a window without the property gives
// nullopt.
std::optional<int> X11::pid(WindowId window) {
    Display* display = as_display(display_);
    auto value = read_property<long>(display, window, atom(display, "_NET_WM_PID"), XA_CARDINAL);
    if (value.empty()) {
        return std::nullopt;
    }
    return static_cast<int>(value.front());
}

// Returns the first match in list order. For "Bed", a window called "Bed selftest window" matches
// as a substring but not exactly. An empty substring matches the first window there is.
std::optional<WindowId> X11::find_window_by_title(std::string_view wanted, TitleMatch match) {
    for (WindowId window : top_level_windows()) {
        const std::string name = title(window);
        if (match == TitleMatch::exact ? name == wanted : name.find(wanted) != std::string::npos) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<WindowId> X11::find_window_by_class(std::string_view wanted) {
    for (WindowId window : top_level_windows()) {
        const WmClass names = wm_class(window);
        if (names.instance == wanted || names.class_name == wanted) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<WindowId> X11::wait_for_window_by_title(std::string_view wanted,
                                                      std::chrono::milliseconds timeout,
                                                      TitleMatch match) {
    std::optional<WindowId> found;
    // The lambda stores each attempt in `found`, so after a timeout it holds the last, empty
    // result and the return value of wait_until() is not needed.
    wait_until([&] { return (found = find_window_by_title(wanted, match)).has_value(); }, timeout);
    return found;
}

std::optional<WindowId> X11::wait_for_window_by_class(std::string_view wanted,
                                                      std::chrono::milliseconds timeout) {
    std::optional<WindowId> found;
    wait_until([&] { return (found = find_window_by_class(wanted)).has_value(); }, timeout);
    return found;
}

// Menus are override-redirect windows, which a window manager does not manage or list as clients,
// so the root's children are searched directly.
std::optional<WindowId> X11::find_popup_menu() {
    Display* display = as_display(display_);
    XSync(display, False);
    const Atom type = atom(display, "_NET_WM_WINDOW_TYPE");
    const Atom popup = atom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    const Atom dropdown = atom(display, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<WindowId> found;
    if (XQueryTree(display, root(), &root_return, &parent, &children, &count) == 0) {
        return found;
    }
    // The loop ends through `found` rather than an early return, so that the child list is still
    // freed below.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || !attributes.override_redirect) {
            continue;
        }
        // A window may name several types in order of preference, so each one is compared.
        for (long kind : read_property<long>(display, children[i], type, XA_ATOM)) {
            if (static_cast<Atom>(kind) == popup || static_cast<Atom>(kind) == dropdown) {
                found = children[i];
            }
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

std::optional<WindowId> X11::wait_for_popup_menu(std::chrono::milliseconds timeout) {
    std::optional<WindowId> found;
    wait_until([&] { return (found = find_popup_menu()).has_value(); }, timeout);
    return found;
}

// The property is a list of atoms, one per active state, so the flags are gathered over the whole
// list. Maximizing in one direction sets only that direction's flag.
WindowState X11::state(WindowId window) {
    Display* display = as_display(display_);
    XSync(display, False);
    WindowState result;
    const Atom vert = atom(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    const Atom horz = atom(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    const Atom fullscreen = atom(display, "_NET_WM_STATE_FULLSCREEN");
    const Atom hidden = atom(display, "_NET_WM_STATE_HIDDEN");
    for (long value :
         read_property<long>(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM)) {
        const Atom state = static_cast<Atom>(value);
        result.maximized_vert |= state == vert;
        result.maximized_horz |= state == horz;
        result.fullscreen |= state == fullscreen;
        result.hidden |= state == hidden;
    }
    return result;
}

std::optional<Rect> X11::client_geometry(WindowId window) {
    Display* display = as_display(display_);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return std::nullopt;
    }
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which is the frame once a window
    // manager has reparented the window. Translating the window's own (0, 0) gives root
    // coordinates: a frame at (100, 50) with a 30-pixel title bar and no side border gives (100,
    // 80).
    if (XTranslateCoordinates(display, window, root(), 0, 0, &x, &y, &child) == 0) {
        return std::nullopt;
    }
    return Rect{x, y, attributes.width, attributes.height};
}

std::optional<Rect> X11::frame_geometry(WindowId window) {
    // The frame is the ancestor that is a direct child of the root (the window itself when no
    // window manager reparented it).
    Display* display = as_display(display_);
    Window current = window;
    while (true) {
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root_return, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        // Only the parent matters, but each step of the climb allocates a child list that has to
        // be freed.
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root_return || parent == 0) {
            break;
        }
        current = parent;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, current, &attributes) == 0) {
        return std::nullopt;
    }
    // The position is already that of the outer corner, while width and height leave out the
    // border: 800 wide with a border of 2 gives 804.
    return Rect{attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                attributes.height + 2 * attributes.border_width};
}

bool X11::is_viewable(WindowId window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(as_display(display_), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

bool X11::has_focus(WindowId window) {
    Display* display = as_display(display_);
    XSync(display, False);
    auto active =
        read_property<long>(display, root(), atom(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // A window manager's answer is final, even when it names no window; the server's input focus
    // is asked only if the property is absent.
    if (!active.empty()) {
        return static_cast<WindowId>(active.front()) == window;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window;
}

// Asks the window manager to close the window. True means only that the request was sent: the
// client may still refuse.
bool X11::close(WindowId window) {
    Display* display = as_display(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // source: a pager or other direct user action
    // The message goes to the root with the substructure masks because that is where a window
    // manager listens; the window to close is named inside the event.
    const bool sent = XSendEvent(display, root(), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool X11::send_key(WindowId window, const std::string& keys) {
    const std::string id = std::to_string(window);
    // --sync holds back the key until the window is active, so the call blocks. A window of the
    // calling process needs its main loop run meanwhile, from another thread.
    return run_tool({"xdotool", "windowactivate", "--sync", id, "key", "--clearmodifiers", keys});
}

bool X11::screenshot(const std::string& png_path) {
    // The "png:" prefix fixes the format whatever extension the path has.
    return run_tool({"import", "-display", display_name_, "-window", "root", "png:" + png_path});
}

}  // namespace bed
