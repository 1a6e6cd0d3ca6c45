#pragma once

// Window commands: the page controls its own window, and opens further windows on the portal's
// host inside this process. Both run as tasks and answer the page themselves. The rules that
// need no window are inline here so that they stand alone.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desk/app/invocation.hpp"

namespace talvo {

// ---- Sizes, in logical pixels -----------------------------------------------------------------

struct SizeLimits {
    double default_width;
    double default_height;
    double min_width;
    double max_width;
    double min_height;
    double max_height;
};

inline constexpr SizeLimits kWindowCtlSize{1280, 800, 320, 7680, 240, 4320};
inline constexpr SizeLimits kFurtherWindowSize{1280, 800, 480, 7680, 360, 4320};

struct WindowSize {
    double width;
    double height;
    bool operator==(const WindowSize&) const = default;
};

// The given value or the default, kept within the limits.
constexpr WindowSize clamp_window_size(const SizeLimits& limits, std::optional<double> width,
                                       std::optional<double> height) {
    auto keep = [](double value, double low, double high) {
        return value < low ? low : value > high ? high : value;
    };
    return WindowSize{
        keep(width.value_or(limits.default_width), limits.min_width, limits.max_width),
        keep(height.value_or(limits.default_height), limits.min_height, limits.max_height)};
}

// ---- Further-window labels --------------------------------------------------------------------

inline constexpr std::string_view kDefaultFurtherLabel = "talvo-game";
inline constexpr std::size_t kMaxFurtherLabel = 48;
inline constexpr std::string_view kDefaultFurtherTitle = "تالوو";

// Keeps ASCII letters, digits, "_" and "-" of the given label (or of the default), up to 48 of
// them; the default when none survives.
inline std::string further_window_label(const std::optional<std::string>& label) {
    const std::string_view source = label ? std::string_view(*label) : kDefaultFurtherLabel;
    std::string kept;
    for (char c : source) {
        if (kept.size() == kMaxFurtherLabel) {
            break;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-') {
            kept.push_back(c);
        }
    }
    return kept.empty() ? std::string(kDefaultFurtherLabel) : kept;
}

// ---- Operations of the calling window ---------------------------------------------------------

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

// Exact, case-sensitive match of the seven names.
inline std::optional<WindowOp> parse_window_op(std::string_view op) {
    constexpr std::pair<std::string_view, WindowOp> names[] = {
        {"size", WindowOp::Size},
        {"close", WindowOp::Close},
        {"front", WindowOp::Front},
        {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless},
        {"maximize", WindowOp::Maximize},
        {"fullscreen", WindowOp::Fullscreen},
    };
    for (const auto& [name, value] : names) {
        if (name == op) {
            return value;
        }
    }
    return std::nullopt;
}

// ---- The commands -----------------------------------------------------------------------------

// Task bodies: extract their arguments, act, and answer `invocation` with null or a message.
void talvo_window_ctl(const desk::Invocation& invocation);
// `further_window_variables` go into every further window's top frame, before the bridge.
void talvo_open_window(const desk::Invocation& invocation,
                       const std::string& further_window_variables);

}  // namespace talvo
