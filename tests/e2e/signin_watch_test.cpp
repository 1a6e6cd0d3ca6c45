#include <gtest/gtest.h>
#include "bed/main.hpp"
BED_TEST_MAIN()
