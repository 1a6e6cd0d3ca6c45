#pragma once

// Whether two JSON values are the same to the bit, for the reader's tests and its fuzz target:
// the same type at every level (integer, unsigned and float kept apart, which json's == does not)
// and the same bits for floats (so -0.0 differs from 0.0).

#include <cstddef>
#include <cstring>

#include "desk/core/json_reader.hpp"

namespace desk::json::test_support {

inline bool identical(const Json& a, const Json& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) {
                return false;
            }
            for (auto it = a.begin(), other = b.begin(); it != a.end(); ++it, ++other) {
                if (it.key() != other.key() || !identical(*it, *other)) {
                    return false;
                }
            }
            return true;
        }
        case Json::value_t::array: {
            if (a.size() != b.size()) {
                return false;
            }
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!identical(a[i], b[i])) {
                    return false;
                }
            }
            return true;
        }
        case Json::value_t::number_float: {
            const double x = a.get<double>(), y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        default:
            return a == b;
    }
}

}  // namespace desk::json::test_support
