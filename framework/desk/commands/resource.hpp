#pragma once

// Native objects that pages hold by handle (images, menus, menu items, tray icons): positive
// integers, never reused, given out by the application's ResourceTable.

#include <cstdint>

namespace desk::commands {

using ResourceId = std::uint64_t;

class Resource {
  public:
    virtual ~Resource() = default;
    // 0 until the table hands the object its handle.
    ResourceId id() const { return id_; }

  private:
    friend class ResourceTable;
    ResourceId id_ = 0;
};

}  // namespace desk::commands
