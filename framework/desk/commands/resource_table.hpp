#pragma once

// The table of handles that pages hold on native objects (see resource.hpp), kept in the
// application's managed state. A handle stays valid until
// "resources.close" drops it; objects still in use elsewhere (a menu installed in a window)
// live on without their handle.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "desk/app/app.hpp"
#include "desk/app/invocation.hpp"
#include "desk/commands/resource.hpp"

namespace desk::commands {

class ResourceTable {
  public:
    // Gives `resource` the next handle; handles are never reused.
    ResourceId add(const std::shared_ptr<Resource>& resource) {
        std::lock_guard lock(mutex_);
        resource->id_ = next_++;
        entries_.emplace(resource->id_, resource);
        return resource->id_;
    }
    std::shared_ptr<Resource> get(ResourceId id) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second;
    }
    // False when there was no such handle.
    bool remove(ResourceId id) {
        std::lock_guard lock(mutex_);
        return entries_.erase(id) > 0;
    }

  private:
    mutable std::mutex mutex_;
    std::map<ResourceId, std::shared_ptr<Resource>> entries_;
    ResourceId next_ = 1;
};

// The application's table, made on first use.
inline ResourceTable& resource_table(const App& app) {
    if (auto table = app.state<ResourceTable>()) {
        return *table;
    }
    app.manage(std::make_shared<ResourceTable>());
    return *app.state<ResourceTable>();
}

// The resource of type T whose handle the argument `key` holds.
template <class T>
Result<std::shared_ptr<T>> resource_arg(const Invocation& call, std::string_view key,
                                        std::string_view kind) {
    DESK_TRY(id, call.u64_arg(key));
    auto found = resource_table(call.app()).get(id);
    if (!found) {
        return fail("resource id " + std::to_string(id) + " not found");
    }
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed) {
        return unexpected(call.arguments().error(
            key, "resource " + std::to_string(id) + " is not " + std::string(kind)));
    }
    return typed;
}

}  // namespace desk::commands
