// The engine tests run inside the test bed: Xvfb for the web view, the test portal for real
// navigations.

#include "bed/main.hpp"

BED_TEST_MAIN_WITH(bed::Parts::x | bed::Parts::portal)
