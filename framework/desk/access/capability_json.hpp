#pragma once

// Capabilities written down as JSON data:
//
//   {
//     "identifier": "panel",
//     "description": "what the capability is for",
//     "windows": ["main", "helper-*"],
//     "webviews": [],
//     "local_pages": true,
//     "remote_urls": ["https://example.com"],
//     "permissions": ["core:default", "allow-my-command"]
//   }
//
// Every key is required except "description" and "webviews"; unknown keys are errors, so a
// misspelt key cannot silently grant less (or more) than its author meant.

#include <string_view>

#include "desk/access/access.hpp"
#include "desk/core/result.hpp"

namespace desk::access {

Result<Capability> capability_from_json(std::string_view text);

}  // namespace desk::access
