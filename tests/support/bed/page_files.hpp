#pragma once

// The page files of the source tree (tests/pages), which the portal serves behind the bed's own
// pages folder. A test that hands a script to a page itself, or loads a page without the portal,
// reads the file here.

#include <string>
#include <string_view>

namespace bed {

// The text of `relative` under tests/pages ("update/helpers.js"). Throws std::runtime_error
// naming the file when it cannot be read: a page run without its script would fail somewhere
// else than where the fault is.
std::string page_file(std::string_view relative);

}  // namespace bed
