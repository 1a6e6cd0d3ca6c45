/*
 * Hands one registry to nine group functions in turn, so that a single call from the application's
 * builder adds their commands.
 */
#include "desk/commands/registry.hpp"

#include "desk/commands/groups.hpp"

namespace desk::commands {

void add_core_groups(Registry& registry) {
    add_path_group(registry);
    add_event_group(registry);
    add_window_group(registry);
    add_webview_group(registry);
    add_app_group(registry);
    add_resources_group(registry);
    add_image_group(registry);
    add_menu_group(registry);
    add_tray_group(registry);
}

}  // namespace desk::commands
