#pragma once

// Where the test bed and the program under test live; compiled in by the build.

#include <string>

namespace bed {

// tests/bed/bed in the source tree.
const std::string& bed_script();
// The product binary of this build tree (it may not be built yet).
const std::string& product_binary();
// The root of the source tree.
const std::string& source_dir();
// The folder the portal serves first inside the bed ($BED_PAGES); empty outside a bed.
std::string pages_dir();
// The bed's root folder ($BED_DIR); empty outside a bed.
std::string bed_dir();

}  // namespace bed
