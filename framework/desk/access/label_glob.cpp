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

LabelGlob::LabelGlob(std::string pattern) {
    auto split = std::make_shared<Split>();
    split->pattern = std::move(pattern);
    const std::string& text = split->pattern;
    const std::size_t first_star = text.find('*');
    if (first_star != std::string::npos) {
        split->has_star = true;
        const std::size_t last_star = text.rfind('*');
        split->head_length = first_star;
        split->tail_length = text.size() - last_star - 1;
        std::size_t start = first_star + 1;
        while (start < last_star) {
            const std::size_t star = text.find('*', start);
            if (star > start) {
                const std::string_view literal(text.data() + start, star - start);
                split->pieces.push_back(Piece{start, literal.size(), failure_table(literal)});
            }
            start = star + 1;
        }
    }
    split_ = std::move(split);
}

bool LabelGlob::matches(std::string_view label) const {
    const Split& split = *split_;
    const std::string_view pattern(split.pattern);
    if (!split.has_star) {
        return label == pattern;
    }
    const std::size_t head = split.head_length;
    const std::size_t tail = split.tail_length;
    if (label.size() < head + tail) {
        return false;
    }
    if (label.substr(0, head) != pattern.substr(0, head) ||
        label.substr(label.size() - tail) != pattern.substr(pattern.size() - tail)) {
        return false;
    }
    // The stars between head and tail absorb whatever the pieces leave over.
    const std::string_view middle = label.substr(head, label.size() - head - tail);
    std::size_t position = 0;
    for (const Piece& piece : split.pieces) {
        position =
            find_end(middle, position, pattern.substr(piece.offset, piece.length), piece.failure);
        if (position == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace desk::access
