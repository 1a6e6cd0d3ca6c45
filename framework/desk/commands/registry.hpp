#pragma once

// The framework's command groups: qualified name ("event.listen") to handler. The channel routes
// every admitted name with a "." here; a granted name without a handler gets the framework's
// not-found refusal.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace desk {
class Invocation;
}

namespace desk::commands {

// Runs on the main thread. It answers the invocation, now or later from a task.
using Handler = std::function<void(const Invocation&)>;

class Registry {
  public:
    // Adds or replaces the handler of `qualified_name`.
    void add(std::string qualified_name, Handler handler);
    // The handler, or null when the name has none.
    const Handler* find(std::string_view qualified_name) const;
    std::size_t size() const { return handlers_.size(); }

  private:
    std::map<std::string, Handler, std::less<>> handlers_;
};

// The event group: event.emit, event.emit_to, event.listen, event.unlisten.
void add_event_group(Registry& registry);

// Every command group the framework implements.
void add_core_groups(Registry& registry);

}  // namespace desk::commands
