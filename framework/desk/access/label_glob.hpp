#pragma once

// Shell-style globs over window and web view labels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace desk::access {

// Shell-style glob over window or web view labels: '*' matches any run of characters (the empty
// run included), every other character matches itself, case-sensitive, whole label.
//
// The pattern is split at its stars once, when it is built; matching then checks the fixed head
// and tail and finds each literal piece between stars leftmost-first with a precomputed
// Knuth-Morris-Pratt table. Leftmost-first is enough for '*'-only globs, so a match costs time
// linear in the label and the pattern, never the backtracking blow-up of a naive matcher.
class LabelGlob {
  public:
    explicit LabelGlob(std::string pattern);
    bool matches(std::string_view label) const;
    const std::string& pattern() const { return pattern_; }

  private:
    // A literal run of the pattern between two stars, with its failure table.
    struct Piece {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::vector<std::uint32_t> failure;
    };

    std::string pattern_;
    bool has_star_ = false;
    std::size_t head_length_ = 0;  // literal text before the first star
    std::size_t tail_length_ = 0;  // literal text after the last star
    std::vector<Piece> pieces_;    // literal runs between stars, in order
};

}  // namespace desk::access
