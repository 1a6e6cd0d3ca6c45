#pragma once

// GCC 12 at -O3 warns with -Wrestrict about std::string code inside its own standard library
// that cannot overlap: assigning a one-character literal, and "literal" + a temporary string
// (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=105329). The warning points into char_traits.h,
// not at our line, so it can only be quieted where the call is inlined: wrap exactly the
// statement it names. Remove the macro once GCC 12 is no longer a compiler we build with.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define DESK_GCC12_BOGUS_RESTRICT(...)                                              \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"") \
        __VA_ARGS__ _Pragma("GCC diagnostic pop")
#else
#define DESK_GCC12_BOGUS_RESTRICT(...) __VA_ARGS__
#endif
