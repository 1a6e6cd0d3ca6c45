// The resources group: "resources.close" drops a handle of any kind.

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"
#include "desk/commands/resource_table.hpp"

namespace desk::commands {

namespace {

Answer resources_close(const Invocation& call) {
    DESK_TRY(id, call.u64_arg("rid"));
    if (!resource_table(call.app()).remove(id)) {
        return fail("resource id " + std::to_string(id) + " not found");
    }
    return Json(nullptr);
}

}  // namespace

void add_resources_group(Registry& registry) {
    registry.add("resources.close", answering(resources_close));
}

}  // namespace desk::commands
