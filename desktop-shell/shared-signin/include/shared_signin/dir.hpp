#pragma once

// The sign-in directory that every program of the family computes from the same environment.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace shared_signin {

// Low 32 bits of 64-bit FNV-1a over the bytes: h = 0x84222325, h = (h ^ b) * 0x1B3 mod 2^32.
std::uint32_t home_hash(std::string_view bytes);

// "talvo-signin-" + the hash of HOME as 8 lowercase hex digits.
std::string signin_dir_name(std::string_view home);

// TALVO_SIGNIN_DIR when set and not empty; else XDG_RUNTIME_DIR (or the system's temporary
// directory) joined with signin_dir_name(HOME). Never fails.
std::filesystem::path signin_dir();

}  // namespace shared_signin
