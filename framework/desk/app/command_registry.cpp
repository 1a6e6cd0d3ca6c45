#include "desk/app/command_registry.hpp"

namespace desk {

void CommandRegistry::add(std::string qualified_name, CommandHandler handler) {
    handlers_.insert_or_assign(std::move(qualified_name), std::move(handler));
}

const CommandHandler* CommandRegistry::find(std::string_view qualified_name) const {
    auto it = handlers_.find(qualified_name);
    return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace desk
