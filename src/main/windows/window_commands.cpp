#include "main/windows/window_commands.hpp"

#include "desk/app/app.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "main/windows/panel_host.hpp"

namespace talvo {
namespace {

using Outcome = desk::Result<void>;

Outcome window_ctl(const desk::Invocation& invocation) {
    // Every argument first, in order; nothing is done to the window on a failure.
    DESK_TRY(window, invocation.calling_window());
    DESK_TRY(op, invocation.string_arg("op"));
    DESK_TRY(width, invocation.optional_number_arg("width"));
    DESK_TRY(height, invocation.optional_number_arg("height"));
    const auto parsed = parse_window_op(op);
    if (!parsed) {
        return desk::fail("talvo_window_ctl: unknown op");
    }
    // States are set, never toggled; only "size" leaves full screen.
    const desk::Window& target = window;
    switch (*parsed) {
        case WindowOp::Size: {
            const WindowSize size = clamp_window_size(kWindowCtlSize, width, height);
            (void)target.set_fullscreen(desk::Fullscreen::Off);
            (void)target.unmaximize();
            if (auto sized = target.set_size({size.width, size.height}); !sized) {
                return sized;
            }
            (void)target.center();
            return {};
        }
        case WindowOp::Close:
            return target.close();
        case WindowOp::Front:
            (void)target.show();
            return target.set_focus();
        case WindowOp::Framed:
            return target.set_decorations(desk::Decorations::On);
        case WindowOp::Frameless:
            return target.set_decorations(desk::Decorations::Off);
        case WindowOp::Maximize:
            return target.maximize();
        case WindowOp::Fullscreen:
            return target.set_fullscreen(desk::Fullscreen::On);
    }
    return {};
}

Outcome open_window(const desk::Invocation& invocation,
                    const std::string& further_window_variables) {
    const desk::App app = invocation.app();
    DESK_TRY(url, invocation.string_arg("url"));
    DESK_TRY(width, invocation.optional_number_arg("width"));
    DESK_TRY(height, invocation.optional_number_arg("height"));
    DESK_TRY(label_arg, invocation.optional_string_arg("label"));
    DESK_TRY(title_arg, invocation.optional_string_arg("title"));
    auto address = parse_panel_host_address(url);
    if (!address) {
        switch (address.error()) {
            case HostRefusal::NoPanelAddress:
                return desk::fail("talvo_open_window: no panel address");
            case HostRefusal::BadAddress:
                return desk::fail("talvo_open_window: bad address");
            case HostRefusal::ForeignHost:
                break;
        }
        return desk::fail("talvo_open_window: foreign host refused");
    }
    const std::string label = further_window_label(label_arg);
    // A window of that label only comes to the front; it keeps its page, title and size.
    if (auto existing = app.get_window(label)) {
        (void)existing->show();
        (void)existing->set_focus();
        return {};
    }
    const WindowSize size = clamp_window_size(kFurtherWindowSize, width, height);
    desk::WindowOptions options;
    options.label = label;
    options.url = desk::ExternalUrl{*std::move(address)};
    options.title = title_arg.has_value() ? *title_arg : std::string(kDefaultFurtherTitle);
    options.inner_size = {size.width, size.height};
    options.focused = desk::Focus::Yes;
    options.initialization_scripts = {further_window_variables,
                                      {bridge_script(), desk::ScriptFrames::All}};
    // The builder's message goes to the page as it is.
    auto built = app.build_window(std::move(options));
    if (!built) {
        return desk::unexpected(std::move(built).error());
    }
    // The framework owns the window from here on.
    (void)built->set_focus();
    return {};
}

}  // namespace

void talvo_window_ctl(const desk::Invocation& invocation) {
    desk::run_command(invocation, window_ctl);
}

void talvo_open_window(const desk::Invocation& invocation,
                       const std::string& further_window_variables) {
    desk::run_command(invocation, [&](const desk::Invocation& call) {
        return open_window(call, further_window_variables);
    });
}

}  // namespace talvo
