#include "main/platform/cmd_start.hpp"

namespace talvo::platform {

ChildCommand cmd_start_command(const std::string& installer) {
    // "start" takes the window title first, hence the empty argument.
    return ChildCommand{.program = "cmd",
                        .arguments = {"/C", "start", "", installer, "/S", "/UPDATE", "/R"},
                        .streams = {StreamSetup::Inherit, StreamSetup::Null, StreamSetup::Null},
                        .creation = WindowsCreation::NoWindow};
}

}  // namespace talvo::platform
