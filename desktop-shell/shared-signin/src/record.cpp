#include "shared_signin/record.hpp"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "shared_signin/context.hpp"

namespace shared_signin {

namespace {

bool is_ascii_alnum(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9');
}

// The fields in the order of the array form and of the JSON text.
enum Field : std::size_t { kVersion, kUserId, kRefreshToken, kUpdatedAt, kFieldCount };

constexpr std::array<std::string_view, kFieldCount> kFieldKeys = {"v", "user_id", "refresh_token",
                                                                  "updated_at"};

// Reads the stored text in one pass and stops at the first thing the record form does not allow.
// The parser already enforces RFC 8259 syntax, the JSON white space set and "nothing after the
// value"; this handler enforces the shape and the types.
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
  public:
    using json = nlohmann::json;

    std::optional<SharedRecord> take() {
        if (top_ == Top::Array) {
            if (elements_ < 3) {
                return std::nullopt;
            }
        } else if (top_ == Top::Object) {
            if (!seen_[kVersion] || !seen_[kUserId] || !seen_[kRefreshToken]) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        return record_;
    }

    bool null() override { return other_value(); }
    bool boolean(bool) override { return other_value(); }
    bool number_integer(number_integer_t value) override { return integer(value, value >= 0); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            // Beyond every known field's range; fine only as a skipped value.
            return depth_ > 0 && (skipping() || take_field() == kFieldCount);
        }
        return integer(static_cast<std::int64_t>(value), true);
    }
    bool number_float(number_float_t, const string_t&) override { return other_value(); }
    bool binary(binary_t&) override { return other_value(); }

    bool string(string_t& value) override {
        if (depth_ == 0) {
            return false;
        }
        if (skipping()) {
            return true;
        }
        const std::size_t field = take_field();
        if (field == kUserId) {
            record_.user_id = std::move(value);
            return true;
        }
        if (field == kRefreshToken) {
            record_.refresh_token = std::move(value);
            return true;
        }
        return field == kFieldCount;  // an unknown key's value
    }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            top_ = Top::Object;
            ++depth_;
            return true;
        }
        return open_nested();
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            top_ = Top::Array;
            ++depth_;
            return true;
        }
        return open_nested();
    }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (depth_ != 1) {
            return true;  // inside a skipped value
        }
        field_ = kFieldCount;
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (name == kFieldKeys[i]) {
                if (seen_[i]) {
                    return false;  // a known key twice
                }
                seen_[i] = true;
                field_ = i;
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    enum class Top { None, Object, Array };

    bool skipping() const { return depth_ > 1; }

    // Which field the value at depth 1 belongs to; kFieldCount for a skipped key's value. A fifth
    // array element is refused by returning an impossible field.
    std::size_t take_field() {
        if (top_ == Top::Array) {
            if (elements_ >= kFieldCount) {
                return kFieldCount + 1;
            }
            return elements_++;
        }
        const std::size_t field = field_;
        field_ = kFieldCount;
        return field;
    }

    bool integer(std::int64_t value, bool non_negative) {
        if (depth_ == 0) {
            return false;
        }
        if (skipping()) {
            return true;
        }
        const std::size_t field = take_field();
        if (field == kVersion) {
            if (!non_negative || value > 255) {
                return false;
            }
            record_.v = static_cast<std::uint8_t>(value);
            return true;
        }
        if (field == kUpdatedAt) {
            record_.updated_at = value;
            return true;
        }
        return field == kFieldCount;
    }

    bool other_value() {
        if (depth_ == 0) {
            return false;
        }
        if (skipping()) {
            return true;
        }
        return take_field() == kFieldCount;
    }

    bool open_nested() {
        if (depth_ == 1 && take_field() != kFieldCount) {
            return false;  // a container where a field's value belongs
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    Top top_ = Top::None;
    std::size_t depth_ = 0;
    std::size_t field_ = kFieldCount;
    std::size_t elements_ = 0;
    std::array<bool, kFieldCount> seen_{};
    SharedRecord record_{0, {}, {}, 0};
};

}  // namespace

bool is_token_text(std::string_view text) {
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (!is_ascii_alnum(byte) && byte != '+' && byte != '-' && byte != '.' && byte != '/' &&
            byte != '=' && byte != '_' && byte != '~') {
            return false;
        }
    }
    return true;
}

bool is_user_id_text(std::string_view text) {
    if (text.empty() || text.size() > USER_ID_MAX_BYTES) {
        return false;
    }
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (!is_ascii_alnum(byte) && byte != '_' && byte != '-') {
            return false;
        }
    }
    return true;
}

bool is_valid_pair(std::string_view user_id, std::string_view refresh_token) {
    return is_user_id_text(user_id) && refresh_token.size() >= REFRESH_TOKEN_MIN_BYTES &&
           refresh_token.size() <= REFRESH_TOKEN_MAX_BYTES && is_token_text(refresh_token);
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token) {
    if (!is_valid_pair(user_id, refresh_token)) {
        return std::nullopt;
    }
    return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string record_to_json(const SharedRecord& record) {
    // Every valid record is plain ASCII from sets that need no JSON escape, so the text is
    // written directly, in the fixed key order.
    std::string text;
    text.reserve(53 + record.user_id.size() + record.refresh_token.size() + 20);
    text += "{\"v\":";
    text += std::to_string(record.v);
    text += ",\"user_id\":";
    text += nlohmann::json(record.user_id).dump();
    text += ",\"refresh_token\":";
    text += nlohmann::json(record.refresh_token).dump();
    text += ",\"updated_at\":";
    text += std::to_string(record.updated_at);
    text += '}';
    return text;
}

std::optional<SharedRecord> read_record_text(std::string_view text) {
    // The parser skips a UTF-8 byte order mark and takes a NUL byte for the end of the input;
    // neither may stand in a stored text (JSON allows only white space around the value, and no
    // raw control character anywhere).
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    RecordReader reader;
    const bool parsed = nlohmann::json::sax_parse(
        text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, /*strict=*/true);
    if (!parsed) {
        return std::nullopt;
    }
    auto record = reader.take();
    if (!record || record->v != 1 || !is_valid_pair(record->user_id, record->refresh_token)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace shared_signin
