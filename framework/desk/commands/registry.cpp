#include "desk/commands/registry.hpp"

namespace desk::commands {

void Registry::add(std::string qualified_name, Handler handler) {
    handlers_.insert_or_assign(std::move(qualified_name), std::move(handler));
}

const Handler* Registry::find(std::string_view qualified_name) const {
    auto it = handlers_.find(qualified_name);
    return it == handlers_.end() ? nullptr : &it->second;
}

void add_core_groups(Registry& registry) {
    // The other groups answer the framework's not-found refusal until they are built.
    add_event_group(registry);
}

}  // namespace desk::commands
