#include "desk/app/command_registry.hpp"

#include "desk/app/invocation.hpp"

namespace desk {

void CommandRegistry::add(std::string qualified_name, CommandHandler handler) {
    // Every handler answers its page even when it throws.
    handlers_.insert_or_assign(
        std::move(qualified_name),
        [handler = std::move(handler)](const Invocation& call) { run_command(call, handler); });
}

const CommandHandler* CommandRegistry::find(std::string_view qualified_name) const {
    auto it = handlers_.find(qualified_name);
    return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace desk
