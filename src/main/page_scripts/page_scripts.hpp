#pragma once

// The scripts the shell injects into panel windows, and the writer that puts shell values into
// script text. The texts themselves live in page-scripts/ and are embedded by the build.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/core/result.hpp"

namespace talvo {

// Extra characters that a writer must spell as \u{...} beyond the ones every value escapes.
enum class ScriptContext {
    // Script text handed to the web view as is (initialization scripts).
    PlainScript,
    // Script text inside an HTML <script> element: "<" must never appear, so "</script" and
    // "<!--" cannot end or bend the element.
    HtmlScriptElement,
};

// `value` (UTF-8) written as a double-quoted JavaScript string literal that reads back as exactly
// the same text. Fails, naming the byte offset, when `value` is not valid UTF-8.
desk::Result<std::string> write_script_value(std::string_view value,
                                             ScriptContext context = ScriptContext::PlainScript);

// As `write_script_value`, after desk::text::to_valid_utf8 (every ill-formed UTF-8 sequence
// becomes U+FFFD); never fails.
std::string write_script_text(std::string_view value,
                              ScriptContext context = ScriptContext::PlainScript);

// One named slot of a text template: "{{NAME}}" in the template is replaced by `text`.
struct TemplateSlot {
    std::string_view name;
    std::string_view text;
};

// Fills every "{{NAME}}" of `text_template` in one pass (filled-in text is never scanned again,
// so a value may hold "{{...}}" itself). A slot without a value is left as it stands.
std::string fill_template(std::string_view text_template, const std::vector<TemplateSlot>& slots);

// A panel window gets two scripts: its boot variables for the top-level document only, and the
// bridge for every document, child frames included (where it only offers __tlScopeTarget).

// The desktop bridge and the launcher guard, with the build's portal domain filled in.
const std::string& bridge_script();

// Main window: the "window.__TL_PANEL_URL=" and "window.__TL_BOOT_LANG=" lines. Addresses are
// UTF-8; ill-formed bytes (which the URL parser never writes) become U+FFFD.
std::string boot_variables(std::string_view start_address, std::string_view boot_language);

// Further windows: the "window.__TL_PANEL_URL=" line.
std::string further_window_variables(std::string_view panel_address);

// The variables, then the bridge, as one text: what a top-level document runs.
std::string boot_variables_script(std::string_view start_address, std::string_view boot_language);
std::string further_window_script(std::string_view panel_address);

}  // namespace talvo
