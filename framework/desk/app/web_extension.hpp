#pragma once

// Finding the framework's web-process extension for this program and making sure it is the one
// built with it. Without it no page could call a command, so a missing or foreign module stops
// the start-up.

#include <string>

#include "desk/core/result.hpp"

namespace desk::webext {

// The folder to hand to the web context: the build tree's for a program that runs from the
// build tree, otherwise the installed one next to the executable. Fails with a one-line reason
// when the module is not there, cannot be read or belongs to another build.
Result<std::string> locate_module_dir();

}  // namespace desk::webext
