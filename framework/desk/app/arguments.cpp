/*
 * Reads typed values out of a command's JSON arguments and turns every mismatch into an error
 * naming the command and the key. All readers go through one lookup, which treats an absent key
 * and null alike. The optional forms check the type, and most required forms wrap them and add
 * only the missing-key error. The object is held by reference, so pointers, string views and
 * nested readers taken from it are valid only while it lives.
 */
#include "desk/app/arguments.hpp"

#include <cmath>

namespace desk {

std::string argument_error(std::string_view command, std::string_view arg,
                           std::string_view reason) {
    return "invalid args '" + std::string(arg) + "' for command '" + std::string(command) +
           "': " + std::string(reason);
}

Error Arguments::error(std::string_view key, std::string_view reason) const {
    return Error{argument_error(command_, key, reason)};
}

namespace {

Unexpected<Error> missing(const Arguments& args, std::string_view key) {
    return unexpected(args.error(key, "missing required key " + std::string(key)));
}

// Unwraps an optional argument into the required one.
template <class T>
Result<T> required(const Arguments& args, std::string_view key, Result<std::optional<T>> value) {
    // A type error is passed on unchanged, so a number given for a string reads "expected a
    // string" and not "missing required key".
    DESK_TRY(given, std::move(value));
    if (!given) {
        return missing(args, key);
    }
    return std::move(*given);
}

// Gives a value only if the number is exactly a uint64: 3 and 3.0 give 3, while -1 and 3.5 give
// nothing.
std::optional<std::uint64_t> as_u64(const Json& number) {
    if (number.is_number_unsigned()) {
        return number.get<std::uint64_t>();
    }
    // Unsigned values were taken above, so this handles integers stored as signed, as happens when
    // the JSON is built from a signed C++ value.
    if (number.is_number_integer() && number.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(number.get<std::int64_t>());
    }
    // Pages write every number as a double; a whole one in range is still an integer.
    if (number.is_number_float()) {
        double d = number.get<double>();
        // The bound is 2^64 and excluded, because converting a double that large is undefined.
        // 2^64 - 1 has no exact double; written as one it rounds up to 2^64 and is refused.
        if (std::isfinite(d) && d >= 0 && d == std::floor(d) && d < 18446744073709551616.0) {
            return static_cast<std::uint64_t>(d);
        }
    }
    return std::nullopt;
}

}  // namespace

// Success with a null pointer means "not given"; an error means the arguments are no object at
// all, and is reported under "args" because no single key is at fault.
Result<const Json*> Arguments::find(std::string_view key) const {
    if (!object_.is_object()) {
        return unexpected(error("args", "arguments must be a JSON object"));
    }
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        return static_cast<const Json*>(nullptr);
    }
    return &*it;
}

Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
    DESK_TRY(value, find(key));
    if (!value) {
        return std::optional<std::string>{};
    }
    if (!value->is_string()) {
        return unexpected(error(key, "expected a string"));
    }
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::string> Arguments::string(std::string_view key) const {
    return required(*this, key, optional_string(key));
}

// Goes to the lookup directly, since the optional string form would copy the text. The view points
// into the JSON value's own string.
Result<std::string_view> Arguments::string_view(std::string_view key) const {
    DESK_TRY(value, find(key));
    if (!value) {
        return missing(*this, key);
    }
    if (!value->is_string()) {
        return unexpected(error(key, "expected a string"));
    }
    return std::string_view(value->get_ref<const std::string&>());
}

Result<std::optional<double>> Arguments::optional_number(std::string_view key) const {
    DESK_TRY(value, find(key));
    if (!value) {
        return std::optional<double>{};
    }
    if (!value->is_number()) {
        return unexpected(error(key, "expected a number"));
    }
    // Integers are converted too, and above 2^53 may lose their last digits: 9007199254740993
    // reads as 9007199254740992.
    return std::optional<double>(value->get<double>());
}

Result<double> Arguments::number(std::string_view key) const {
    return required(*this, key, optional_number(key));
}

Result<std::optional<std::uint64_t>> Arguments::optional_u64(std::string_view key) const {
    DESK_TRY(value, find(key));
    if (!value) {
        return std::optional<std::uint64_t>{};
    }
    auto number = as_u64(*value);
    if (!number) {
        return unexpected(error(key, "expected an unsigned 64-bit integer"));
    }
    return std::optional<std::uint64_t>(*number);
}

Result<std::uint64_t> Arguments::u64(std::string_view key) const {
    return required(*this, key, optional_u64(key));
}

// Both ends are allowed. With 1 to 10, 0 fails with "expected 1 to 10", while 2.5 already fails in
// the integer check.
Result<std::uint64_t> Arguments::u64_in(std::string_view key, std::uint64_t low,
                                        std::uint64_t high) const {
    DESK_TRY(value, u64(key));
    if (value < low || value > high) {
        return unexpected(
            error(key, "expected " + std::to_string(low) + " to " + std::to_string(high)));
    }
    return value;
}

Result<std::optional<bool>> Arguments::optional_boolean(std::string_view key) const {
    DESK_TRY(value, find(key));
    if (!value) {
        return std::optional<bool>{};
    }
    // Strict: 0, 1 and "true" are refused, not converted.
    if (!value->is_boolean()) {
        return unexpected(error(key, "expected a boolean"));
    }
    return std::optional<bool>(value->get<bool>());
}

Result<bool> Arguments::boolean(std::string_view key) const {
    return required(*this, key, optional_boolean(key));
}

// A caller cannot tell an explicit null from an absent key here.
Result<std::optional<Json>> Arguments::optional_json(std::string_view key) const {
    DESK_TRY(value, find(key));
    if (!value) {
        return std::optional<Json>{};
    }
    return std::optional<Json>(*value);
}

Result<std::optional<Arguments>> Arguments::optional_object(std::string_view key) const {
    DESK_TRY(value, find(key));
    if (!value) {
        return std::optional<Arguments>{};
    }
    if (!value->is_object()) {
        return unexpected(error(key, "expected an object"));
    }
    // The nested reader refers into the outer object and keeps the command name. Its errors name
    // only the inner key: a bad "x" inside "position" is reported as 'x'.
    return std::optional<Arguments>(Arguments(command_, *value));
}

Result<Arguments> Arguments::object(std::string_view key) const {
    DESK_TRY(value, optional_object(key));
    if (!value) {
        return missing(*this, key);
    }
    // Copies the small reader, not the JSON behind it.
    return *value;
}

}  // namespace desk
