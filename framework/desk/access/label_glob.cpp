#include "desk/access/label_glob.hpp"

#include <utility>

namespace desk::access {

namespace {

// failure[i]: the length of the longest proper prefix of needle[0..i] that is also its suffix.
std::vector<std::uint32_t> failure_table(std::string_view needle) {
    std::vector<std::uint32_t> failure(needle.size(), 0);
    std::uint32_t k = 0;
    for (std::size_t i = 1; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) {
            k = failure[k - 1];
        }
        if (needle[i] == needle[k]) {
            ++k;
        }
        failure[i] = k;
    }
    return failure;
}

// The end of the leftmost occurrence of `needle` in `text` at or after `from`, or npos.
std::size_t find_end(std::string_view text, std::size_t from, std::string_view needle,
                     const std::vector<std::uint32_t>& failure) {
    std::size_t k = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        while (k > 0 && text[i] != needle[k]) {
            k = failure[k - 1];
        }
        if (text[i] == needle[k]) {
            ++k;
        }
        if (k == needle.size()) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

LabelGlob::LabelGlob(std::string pattern) : pattern_(std::move(pattern)) {
    const std::size_t first_star = pattern_.find('*');
    if (first_star == std::string::npos) {
        return;
    }
    has_star_ = true;
    const std::size_t last_star = pattern_.rfind('*');
    head_length_ = first_star;
    tail_length_ = pattern_.size() - last_star - 1;
    std::size_t start = first_star + 1;
    while (start < last_star) {
        const std::size_t star = pattern_.find('*', start);
        if (star > start) {
            const std::string_view literal(pattern_.data() + start, star - start);
            pieces_.push_back(Piece{start, literal.size(), failure_table(literal)});
        }
        start = star + 1;
    }
}

bool LabelGlob::matches(std::string_view label) const {
    if (!has_star_) {
        return label == pattern_;
    }
    const std::string_view pattern(pattern_);
    if (label.size() < head_length_ + tail_length_) {
        return false;
    }
    if (label.substr(0, head_length_) != pattern.substr(0, head_length_) ||
        label.substr(label.size() - tail_length_) !=
            pattern.substr(pattern.size() - tail_length_)) {
        return false;
    }
    // The stars between head and tail absorb whatever the pieces leave over.
    const std::string_view middle =
        label.substr(head_length_, label.size() - head_length_ - tail_length_);
    std::size_t position = 0;
    for (const Piece& piece : pieces_) {
        position =
            find_end(middle, position, pattern.substr(piece.offset, piece.length), piece.failure);
        if (position == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace desk::access
