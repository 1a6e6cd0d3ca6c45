#pragma once

// Looks at the bed's X display the way a user would see it: top-level windows by title or
// WM_CLASS, their window-manager state and geometry, the focus; sends keys and takes
// screenshots. Xlib stays inside the source file (its macros clash with everything).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bed {

using WindowId = unsigned long;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// _NET_WM_STATE as the window manager last set it.
struct WindowState {
    bool maximized_vert = false;
    bool maximized_horz = false;
    bool fullscreen = false;
    bool hidden = false;
    bool maximized() const { return maximized_vert && maximized_horz; }
};

struct WmClass {
    std::string instance;
    std::string class_name;
};

enum class TitleMatch { exact, contains };

class X11 {
  public:
    // Opens $DISPLAY (or `display_name`); ok() tells whether that worked.
    X11();
    explicit X11(const std::string& display_name);
    ~X11();
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    bool ok() const { return display_ != nullptr; }
    WindowId root() const;
    Rect screen() const;
    int depth() const;

    // A window manager announces itself through _NET_SUPPORTING_WM_CHECK on the root window.
    bool window_manager_running();

    // Managed top-level client windows (_NET_CLIENT_LIST), or the root's mapped children when no
    // window manager keeps that list.
    std::vector<WindowId> top_level_windows();
    std::optional<WindowId> find_window_by_title(std::string_view title,
                                                 TitleMatch match = TitleMatch::exact);
    // Matches either part of WM_CLASS (instance or class name).
    std::optional<WindowId> find_window_by_class(std::string_view wm_class);
    std::optional<WindowId> wait_for_window_by_title(std::string_view title,
                                                     std::chrono::milliseconds timeout,
                                                     TitleMatch match = TitleMatch::exact);
    std::optional<WindowId> wait_for_window_by_class(std::string_view wm_class,
                                                     std::chrono::milliseconds timeout);

    // A menu popped up on screen: a viewable override-redirect window of the popup or
    // drop-down menu type. Such windows bypass the window manager, so no client list has them.
    std::optional<WindowId> find_popup_menu();
    std::optional<WindowId> wait_for_popup_menu(std::chrono::milliseconds timeout);

    std::string title(WindowId window);
    WmClass wm_class(WindowId window);
    std::optional<int> pid(WindowId window);
    WindowState state(WindowId window);
    // The client area in root coordinates, and the window manager's frame around it.
    std::optional<Rect> client_geometry(WindowId window);
    std::optional<Rect> frame_geometry(WindowId window);
    bool is_viewable(WindowId window);
    bool has_focus(WindowId window);

    // Asks the window manager to close the window, as its close button would.
    bool close(WindowId window);
    // Activates the window, then types `keys` in xdotool's notation ("ctrl+w", "F11").
    bool send_key(WindowId window, const std::string& keys);
    // The whole screen as a PNG file.
    bool screenshot(const std::string& png_path);

  private:
    void* display_ = nullptr;
    std::string display_name_;
};

}  // namespace bed
