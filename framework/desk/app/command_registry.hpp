#pragma once

// The framework's command groups: qualified name ("event.listen") to handler. The channel routes
// every admitted name with a "." here; a granted name without a handler gets the framework's
// not-found refusal. The application's builder fills it (desk_commands provides the framework's
// own groups), so the core knows no group.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace desk {

class Invocation;

// Runs on the main thread. It answers the invocation, now or later from a task.
using CommandHandler = std::function<void(const Invocation&)>;

class CommandRegistry {
  public:
    // Adds or replaces the handler of `qualified_name`. A handler that throws is logged and its
    // call answered with the framework's fault text.
    void add(std::string qualified_name, CommandHandler handler);
    // The handler, or null when the name has none.
    const CommandHandler* find(std::string_view qualified_name) const;
    std::size_t size() const { return handlers_.size(); }

  private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// Adds command groups to a registry.
using CommandGroups = std::function<void(CommandRegistry&)>;

}  // namespace desk
