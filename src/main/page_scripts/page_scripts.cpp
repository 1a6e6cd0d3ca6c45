#include "main/page_scripts/page_scripts.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <utility>

#include "desk/core/text.hpp"
#include "talvo/build_config.hpp"
#include "talvo_page_scripts_assets.hpp"

namespace talvo {
namespace {

// Stands in bridge.js where the portal domain goes (see the comment at its top).
constexpr std::string_view kPortalDomainMarker = "__TALVO_PORTAL_DOMAIN__";

void append_code_point_escape(std::string& out, UChar32 code_point) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    auto rest = static_cast<std::uint32_t>(code_point);
    do {
        digits[count++] = kHex[rest & 0xF];
        rest >>= 4;
    } while (rest != 0);
    out += "\\u{";
    while (count > 0) {
        out += digits[--count];
    }
    out += '}';
}

// Characters that would be invisible, ambiguous or unsafe if written as they are.
bool needs_code_point_escape(UChar32 code_point) {
    switch (u_charType(code_point)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        case U_SPACE_SEPARATOR:
            return code_point != U' ';
        default:
            return u_hasBinaryProperty(code_point, UCHAR_GRAPHEME_EXTEND) != 0;
    }
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

desk::Result<std::string> write_script_value(std::string_view value, ScriptContext context) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    if (value.size() > static_cast<std::size_t>(INT32_MAX)) {
        return desk::fail("script value: text too long");
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
    const auto length = static_cast<std::int32_t>(value.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 code_point = 0;
        U8_NEXT(bytes, offset, length, code_point);
        if (code_point < 0) {
            return desk::fail("script value: not valid UTF-8 at byte " + std::to_string(start));
        }
        switch (code_point) {
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case 0:
                // "\0" before a digit would read as a legacy octal escape ("\01" is U+0001, and
                // a syntax error in strict code), so NUL takes the long form there.
                if (offset < length && is_ascii_digit(value[static_cast<std::size_t>(offset)])) {
                    out += "\\u{0}";
                } else {
                    out += "\\0";
                }
                continue;
            case U'<':
                if (context == ScriptContext::HtmlScriptElement) {
                    out += "\\u{3c}";
                    continue;
                }
                break;
            default:
                break;
        }
        if (needs_code_point_escape(code_point)) {
            append_code_point_escape(out, code_point);
        } else {
            out.append(value.substr(static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(offset - start)));
        }
    }
    out += '"';
    return out;
}

std::string write_script_text(std::string_view value, ScriptContext context) {
    auto written = write_script_value(desk::text::to_valid_utf8(value), context);
    // Valid UTF-8 always writes.
    return written ? std::move(*written) : std::string("\"\"");
}

std::string fill_template(std::string_view text_template, const std::vector<TemplateSlot>& slots) {
    std::string out;
    out.reserve(text_template.size());
    std::size_t position = 0;
    while (position < text_template.size()) {
        const std::size_t open = text_template.find("{{", position);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text_template.find("}}", open + 2);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view name = text_template.substr(open + 2, close - open - 2);
        const TemplateSlot* found = nullptr;
        for (const TemplateSlot& slot : slots) {
            if (slot.name == name) {
                found = &slot;
                break;
            }
        }
        out.append(text_template.substr(position, open - position));
        if (found != nullptr) {
            out.append(found->text);
        } else {
            out.append(text_template.substr(open, close + 2 - open));
        }
        position = close + 2;
    }
    out.append(text_template.substr(position));
    return out;
}

namespace {

// The bridge text with its one marker replaced; a text without exactly one marker is kept as it
// is (the tests check the embedded file).
std::string build_bridge_script() {
    const std::string_view text = assets::bridge_js;
    const std::size_t marker = text.find(kPortalDomainMarker);
    if (marker == std::string_view::npos) {
        return std::string(text);
    }
    const std::string domain = write_script_text(build::kPortalDomain);
    std::string script;
    script.reserve(text.size() + domain.size());
    script.append(text.substr(0, marker));
    script.append(domain);
    script.append(text.substr(marker + kPortalDomainMarker.size()));
    return script;
}

}  // namespace

const std::string& bridge_script() {
    // The text depends on build settings only, so it is made once.
    static const std::string script = build_bridge_script();
    return script;
}

std::string boot_variables(std::string_view start_address, std::string_view boot_language) {
    const std::string panel_url = write_script_text(start_address);
    const std::string language = write_script_text(boot_language);
    return fill_template(assets::boot_variables_js,
                         {{"PANEL_URL", panel_url}, {"BOOT_LANG", language}});
}

std::string further_window_variables(std::string_view panel_address) {
    const std::string panel_url = write_script_text(panel_address);
    return fill_template(assets::further_window_js, {{"PANEL_URL", panel_url}});
}

std::string boot_variables_script(std::string_view start_address, std::string_view boot_language) {
    return boot_variables(start_address, boot_language) + bridge_script();
}

std::string further_window_script(std::string_view panel_address) {
    return further_window_variables(panel_address) + bridge_script();
}

}  // namespace talvo
