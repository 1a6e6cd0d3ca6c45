#include "desk/commands/registry.hpp"

#include "desk/commands/groups.hpp"

namespace desk::commands {

void Registry::add(std::string qualified_name, Handler handler) {
    handlers_.insert_or_assign(std::move(qualified_name), std::move(handler));
}

const Handler* Registry::find(std::string_view qualified_name) const {
    auto it = handlers_.find(qualified_name);
    return it == handlers_.end() ? nullptr : &it->second;
}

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
