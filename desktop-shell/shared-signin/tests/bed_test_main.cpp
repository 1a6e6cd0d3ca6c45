// Runs the test program inside the test bed (re-executing itself through it when needed), with
// only the parts of the bed that the program uses.
#include "bed/main.hpp"

#if defined(BED_TEST_MAIN_WITH) && defined(SHARED_SIGNIN_BED_PARTS)
BED_TEST_MAIN_WITH(SHARED_SIGNIN_BED_PARTS)
#else
BED_TEST_MAIN()
#endif
