#pragma once

// Typed reading of a command's arguments: one JSON object, or any object nested in it (a menu
// item description, a point). A missing key and JSON null both count as "not given": the
// required form fails with the argument error, the optional form gives std::nullopt. A value of
// the wrong JSON type, or arguments that are not a JSON object, fail with the argument error.
// Every error reads "invalid args 'KEY' for command 'NAME': REASON".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desk/core/result.hpp"

namespace desk {

using Json = nlohmann::json;

// "invalid args 'ARG' for command 'NAME': REASON"
std::string argument_error(std::string_view command, std::string_view arg, std::string_view reason);

class Arguments {
  public:
    // Reads `object` for `command`; both must outlive this view.
    Arguments(std::string_view command, const Json& object) : command_(command), object_(object) {}

    std::string_view command() const { return command_; }
    const Json& json() const { return object_; }

    // The argument error about `key`.
    Error error(std::string_view key, std::string_view reason) const;

    Result<std::string> string(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    // The required string without a copy, for large arguments: the view stays valid while the
    // object does.
    Result<std::string_view> string_view(std::string_view key) const;
    Result<double> number(std::string_view key) const;
    Result<std::optional<double>> optional_number(std::string_view key) const;
    // Unsigned 64-bit integers: negative or fractional numbers are the wrong type; whole numbers
    // written as doubles count.
    Result<std::uint64_t> u64(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    // An unsigned integer from `low` to `high`: "expected LOW to HIGH" outside them.
    Result<std::uint64_t> u64_in(std::string_view key, std::uint64_t low, std::uint64_t high) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<bool>> optional_boolean(std::string_view key) const;
    // Any JSON value, copied.
    Result<std::optional<Json>> optional_json(std::string_view key) const;
    // The present value of any type, not copied; null when not given.
    Result<const Json*> find(std::string_view key) const;
    // A nested object, read with the same command name.
    Result<Arguments> object(std::string_view key) const;
    Result<std::optional<Arguments>> optional_object(std::string_view key) const;

  private:
    std::string_view command_;
    const Json& object_;
};

}  // namespace desk
