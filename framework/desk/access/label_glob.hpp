#pragma once

// Shell-style globs over window and web view labels.

#include <cstddef>
#include <cstdint>
#include <memory>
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
//
// Copies share the split pattern: one capability's globs serve the grants of all its commands.
class LabelGlob {
  public:
    explicit LabelGlob(std::string pattern);
    bool matches(std::string_view label) const;
    const std::string& pattern() const { return split_->pattern; }

  private:
    // A literal run of the pattern between two stars, with its failure table.
    struct Piece {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::vector<std::uint32_t> failure;
    };

    struct Split {
        std::string pattern;
        bool has_star = false;
        std::size_t head_length = 0;  // literal text before the first star
        std::size_t tail_length = 0;  // literal text after the last star
        std::vector<Piece> pieces;    // literal runs between stars, in order
    };

    std::shared_ptr<const Split> split_;
};

}  // namespace desk::access
