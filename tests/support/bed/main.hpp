#pragma once

// Entry of a test program that needs the test bed: outside a bed it runs itself again through
// tests/bed/bed, so that each test process gets its own private network, display and keyring.

#include <gtest/gtest.h>

namespace bed {

// Optional parts of the bed; a program that needs fewer starts faster.
enum class Parts : unsigned {
    none = 0,
    x = 1u << 0,        // Xvfb with openbox
    keyring = 1u << 1,  // gnome-keyring-daemon on the private session bus
    portal = 1u << 2,   // the test portal and the test CA
    all = x | keyring | portal,
};

constexpr Parts operator|(Parts a, Parts b) {
    return static_cast<Parts>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool has(Parts set, Parts part) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(part)) != 0;
}

// The first call in main(). Outside a bed (DESK_BED unset), unless the program only lists its
// tests, it replaces the process with `tests/bed/bed [options] <this program> <args>`; it does
// not return then (on failure it prints why and exits 125). Inside a bed it initializes
// GoogleTest with the arguments.
void reexec_inside(int& argc, char** argv, Parts parts = Parts::all);

}  // namespace bed

// Defines main() for a GoogleTest program whose tests run inside the bed.
#define BED_TEST_MAIN_WITH(parts)                \
    int main(int argc, char** argv) {            \
        ::bed::reexec_inside(argc, argv, parts); \
        return RUN_ALL_TESTS();                  \
    }

#define BED_TEST_MAIN() BED_TEST_MAIN_WITH(::bed::Parts::all)
