#pragma once

// The boot language: the language the installer recorded, read from its registry value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/app/app.hpp"
#include "main/platform/reg_query.hpp"

namespace talvo {

// "fa", "en", "ar" or "" for a Windows language identifier (its primary-language part counts).
std::string boot_language_for_language_id(unsigned long language_id);

// The number that ends "reg"'s output: the last non-empty piece after splitting at Unicode white
// space, read as an unsigned 32-bit decimal with at most one leading "+". std::nullopt when the
// output holds no such number.
std::optional<unsigned long> installer_language_number(std::string_view reg_output);

// The registry key candidates: the publisher when there is one, then the identifier's second
// dot-separated label; each followed by a backslash and the product name.
std::vector<std::string> boot_language_keys(const desk::AppDescription& description);

// The boot language, looked up in two halves: the first candidate's "reg" starts at once and
// runs while the program goes on starting; `result` collects its answer and asks the later
// candidates, in order, only when it held no number.
class BootLanguageLookup {
  public:
    explicit BootLanguageLookup(const desk::AppDescription& description);
    // Waits for the answers it needs; called at most once.
    std::string result();

  private:
    std::vector<std::string> keys_;
    std::optional<platform::RegQuery> first_;
};

}  // namespace talvo
