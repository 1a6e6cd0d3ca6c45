#pragma once

// The framework's core command groups beside the event group. Each adds its handlers under the
// group's qualified names ("window.is_maximized"); arguments, results and errors are documented
// in framework/desk/README.md.

#include "desk/commands/registry.hpp"

namespace desk::commands {

void add_app_group(Registry& registry);
void add_path_group(Registry& registry);
void add_window_group(Registry& registry);
void add_webview_group(Registry& registry);
void add_image_group(Registry& registry);
void add_resources_group(Registry& registry);
void add_menu_group(Registry& registry);
void add_tray_group(Registry& registry);

}  // namespace desk::commands
