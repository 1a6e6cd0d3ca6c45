/*
 * Builds URL patterns from a constructor string or a dictionary of parts, and matches URLs against
 * them one component at a time. Both create overloads end in process_a_urlpatterninit, which
 * merges the given parts with a base URL; the result is compiled into eight components held in
 * Impl. Matching a dictionary runs the same merge in URL mode, while a string goes through the URL
 * parser, and both end as eight texts tried against the eight components. The order of
 * ComponentIndex ties all this together: components_of, the compile calls in create and the arrays
 * in exec must keep to it.
 */
#include "desk/urlpattern/urlpattern.hpp"

#include <array>
#include <charconv>

#include "desk/urlpattern/canonicalize.hpp"
#include "desk/urlpattern/component.hpp"
#include "desk/urlpattern/constructor_string_parser.hpp"
#include "desk/urlpattern/tokenizer.hpp"

namespace desk::urlpattern {

namespace {

// Selects how one shared set of steps treats its text. Pattern keeps component texts as pattern
// syntax, to be canonicalized later through the callbacks given to the compiler; Url canonicalizes
// them at once, so that they can be compared with a compiled pattern.
enum class InitType { Pattern, Url };

// The eight components of an init, read or written by index.
std::array<std::optional<std::string>*, 8> components_of(URLPatternInit& init) {
    // The order must be that of ComponentIndex, because exec copies these into its values by a
    // running index. The pointers lead into init itself, so they last no longer than it does.
    // base_url is left out, as it is an input to the merge and not something to match.
    return {&init.protocol, &init.username, &init.password, &init.hostname,
            &init.port,     &init.pathname, &init.search,   &init.hash};
}

URLPatternInit to_scalar_value_strings(const URLPatternInit& input) {
    URLPatternInit init = input;
    for (std::optional<std::string>* component : components_of(init)) {
        if (*component) {
            **component = to_scalar_value_string(**component);
        }
    }
    // components_of does not cover the base URL, so it is converted separately. Parts that are
    // absent stay absent, which the merge relies on to tell "not given" from "given as empty".
    if (init.base_url) {
        init.base_url = to_scalar_value_string(*init.base_url);
    }
    return init;
}

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_a_base_url_string(std::string_view input, InitType type) {
    // 1-2. A URL's text as it is.
    if (type != InitType::Pattern) {
        return std::string(input);
    }
    // 3. A pattern's text escaped.
    return escape_a_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_an_absolute_pathname(std::string_view input, InitType type) {
    // 1. Empty: no.
    if (input.empty()) {
        return false;
    }
    // 2. A leading "/".
    if (input[0] == '/') {
        return true;
    }
    // 3. URLs stop here.
    if (type == InitType::Url) {
        return false;
    }
    // 4. Too short for the pattern forms.
    if (input.size() < 2) {
        // This also guards the read of input[1] below. A lone "{" or "\" is therefore relative.
        return false;
    }
    // 5-6. "\/" and "{/" also start with a slash.
    if ((input[0] == '\\' || input[0] == '{') && input[1] == '/') {
        // In a pattern, "{/books}?" and "\/books" both begin with a slash once the syntax is read,
        // so neither may be joined to the base URL's path. In a URL the same characters are plain
        // text, which is why that mode has returned already.
        return true;
    }
    // 7. Return false.
    return false;
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
CanonicalResult process_protocol_for_init(std::string_view value, InitType type) {
    // 1. Strip one trailing ":".
    std::string_view stripped_value = value;
    // Lets callers write "https:" as well as "https". Just one colon goes: "https::" becomes
    // "https:". The empty check must come first, since back() on an empty view is undefined.
    if (!stripped_value.empty() && stripped_value.back() == ':') {
        stripped_value.remove_suffix(1);
    }
    // 2. Patterns as they are.
    if (type == InitType::Pattern) {
        return std::string(stripped_value);
    }
    // 3. Canonicalize.
    return canonicalize_a_protocol(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-username-for-init
CanonicalResult process_username_for_init(std::string_view value, InitType type) {
    if (type == InitType::Pattern) {
        return std::string(value);
    }
    return canonicalize_a_username(value);
}

// https://urlpattern.spec.whatwg.org/#process-password-for-init
CanonicalResult process_password_for_init(std::string_view value, InitType type) {
    if (type == InitType::Pattern) {
        return std::string(value);
    }
    return canonicalize_a_password(value);
}

// https://urlpattern.spec.whatwg.org/#process-hostname-for-init
CanonicalResult process_hostname_for_init(std::string_view value, InitType type) {
    if (type == InitType::Pattern) {
        return std::string(value);
    }
    return canonicalize_a_hostname(value);
}

// https://urlpattern.spec.whatwg.org/#process-port-for-init
CanonicalResult process_port_for_init(std::string_view port_value, std::string_view protocol_value,
                                      InitType type) {
    if (type == InitType::Pattern) {
        return std::string(port_value);
    }
    // The port is read together with its protocol, so the caller must have settled the protocol,
    // inherited or given, before it comes here.
    return canonicalize_a_port(port_value, protocol_value);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
CanonicalResult process_pathname_for_init(std::string_view pathname_value,
                                          std::string_view protocol_value, InitType type) {
    // 1. Patterns as they are.
    if (type == InitType::Pattern) {
        return std::string(pathname_value);
    }
    // 2. Special (or no) scheme: the hierarchical path.
    if (protocol_value.empty() || is_a_special_scheme(protocol_value)) {
        // With no protocol known, the path is treated as that of a special scheme, so an init that
        // holds just a pathname still gets hierarchical treatment.
        return canonicalize_a_pathname(pathname_value);
    }
    // 3. Otherwise an opaque path.
    return canonicalize_an_opaque_pathname(pathname_value);
}

// https://urlpattern.spec.whatwg.org/#process-search-for-init
CanonicalResult process_search_for_init(std::string_view value, InitType type) {
    // 1. Strip one leading "?".
    std::string_view stripped_value = value;
    if (!stripped_value.empty() && stripped_value.front() == '?') {
        stripped_value.remove_prefix(1);
    }
    // 2-3. Patterns as they are, URLs canonicalized.
    if (type == InitType::Pattern) {
        return std::string(stripped_value);
    }
    return canonicalize_a_search(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-hash-for-init
CanonicalResult process_hash_for_init(std::string_view value, InitType type) {
    // 1. Strip one leading "#".
    std::string_view stripped_value = value;
    if (!stripped_value.empty() && stripped_value.front() == '#') {
        stripped_value.remove_prefix(1);
    }
    // 2-3. Patterns as they are, URLs canonicalized.
    if (type == InitType::Pattern) {
        return std::string(stripped_value);
    }
    return canonicalize_a_hash(stripped_value);
}

// What a component becomes when neither init nor the base URL supplies it. create passes these all
// unset, so that it can tell the gaps and fill them with "*"; exec passes empty strings, so that a
// gap is matched as empty text.
struct InitDefaults {
    std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
Result<URLPatternInit, PatternError> process_a_urlpatterninit(const URLPatternInit& init,
                                                              InitType type,
                                                              const InitDefaults& defaults) {
    // 1-9. Start from the given defaults.
    URLPatternInit result;
    result.protocol = defaults.protocol;
    result.username = defaults.username;
    result.password = defaults.password;
    result.hostname = defaults.hostname;
    result.port = defaults.port;
    result.pathname = defaults.pathname;
    result.search = defaults.search;
    result.hash = defaults.hash;
    // 10. Let baseURL be null.
    std::optional<url::Url> base_url;
    // 11. Inherit from the base URL what init leaves open, up to the most specific component
    // that it names.
    if (init.base_url) {
        // 11.1-11.2. Parse it; failure throws.
        base_url = url::basic_url_parse(*init.base_url);
        if (!base_url) {
            // The two callers treat this differently: create hands the error to its own caller,
            // while exec turns it into "no match".
            return unexpected(PatternError{"invalid base URL \"" + *init.base_url + "\""});
        }
        // 11.3. The protocol.
        if (!init.protocol) {
            result.protocol = process_a_base_url_string(base_url->scheme, type);
        }
        // 11.4. The username, for URLs only.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username) {
            // A pattern skips this, so its username stays unset and create makes it "*":
            // credentials in a base URL do not narrow what the pattern matches.
            result.username = process_a_base_url_string(base_url->username, type);
        }
        // 11.5. The password, for URLs only.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username && !init.password) {
            result.password = process_a_base_url_string(base_url->password, type);
        }
        // 11.6. The hostname.
        if (!init.protocol && !init.hostname) {
            // A URL may have no host at all; it is inherited as the empty string.
            const std::string base_host = base_url->host.value_or(std::string());
            result.hostname = process_a_base_url_string(base_host, type);
        }
        // 11.7. The port.
        if (!init.protocol && !init.hostname && !init.port) {
            // Set without the escaping that the neighbouring parts get, since a port's digits hold
            // no pattern syntax.
            result.port = base_url->port_text();
        }
        // 11.8. The pathname.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
            result.pathname = process_a_base_url_string(base_url->pathname(), type);
        }
        // 11.9. The search.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
            // A base URL without a query yields an empty string here, not an unset value. In a
            // pattern that matters: create leaves it alone, so the pattern asks for an empty
            // search where an unset one would have become "*".
            result.search = process_a_base_url_string(base_url->query.value_or(""), type);
        }
        // 11.10. The hash.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
            !init.hash) {
            result.hash = process_a_base_url_string(base_url->fragment.value_or(""), type);
        }
    }
    // 12-15. The components that init names.
    if (init.protocol) {
        DESK_TRY(protocol, process_protocol_for_init(*init.protocol, type));
        // Given parts replace whatever the defaults or the base URL put there. The protocol has to
        // be finished first, because the port and the pathname below are read against the result.
        result.protocol = std::move(protocol);
    }
    if (init.username) {
        DESK_TRY(username, process_username_for_init(*init.username, type));
        result.username = std::move(username);
    }
    if (init.password) {
        DESK_TRY(password, process_password_for_init(*init.password, type));
        result.password = std::move(password);
    }
    if (init.hostname) {
        DESK_TRY(hostname, process_hostname_for_init(*init.hostname, type));
        result.hostname = std::move(hostname);
    }
    // 16. The protocol that the port and the pathname are read against.
    const std::string result_protocol_string = result.protocol.value_or(std::string());
    // 17. The port.
    if (init.port) {
        DESK_TRY(port, process_port_for_init(*init.port, result_protocol_string, type));
        result.port = std::move(port);
    }
    // 18. The pathname, resolved against the base URL's path when relative.
    if (init.pathname) {
        result.pathname = *init.pathname;
        // A relative pathname can be joined only to a hierarchical base path. With no base URL, or
        // one whose path is opaque, the text goes on as given.
        if (base_url && !base_url->has_opaque_path &&
            !is_an_absolute_pathname(*result.pathname, type)) {
            // In pattern mode the base path is escaped before the join, so its characters match
            // literally while those from init keep their pattern meaning.
            const std::string base_url_path = process_a_base_url_string(base_url->pathname(), type);
            const std::size_t slash_index = base_url_path.rfind('/');
            if (slash_index != std::string::npos) {
                // Keeps the base path up to and including its last slash. With base path "/a/b"
                // and pathname "c", slash_index is 2, the kept part is "/a/", and the result is
                // "/a/c".
                result.pathname = base_url_path.substr(0, slash_index + 1) + *result.pathname;
            }
        }
        // Processing comes after the join, so that in URL mode the whole path is canonicalized and
        // not just the part from init.
        DESK_TRY(pathname,
                 process_pathname_for_init(*result.pathname, result_protocol_string, type));
        result.pathname = std::move(pathname);
    }
    // 19. The search.
    if (init.search) {
        DESK_TRY(search, process_search_for_init(*init.search, type));
        result.search = std::move(search);
    }
    // 20. The hash.
    if (init.hash) {
        DESK_TRY(hash, process_hash_for_init(*init.hash, type));
        result.hash = std::move(hash);
    }
    // 21. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
    // 1. Shorter than two code points: no.
    if (input.size() < 2) {
        // Besides ruling out short input, this makes the read of input[1] below valid.
        return false;
    }
    // 2-5. "[", "{[" or "\[" at the start.
    if (input[0] == '[') {
        return true;
    }
    // A group or an escape may stand before the bracket, as in "{[::1]}" or "\[::1]". Only the
    // first two characters are looked at; nothing here checks that an address follows.
    if ((input[0] == '{' || input[0] == '\\') && input[1] == '[') {
        return true;
    }
    // 6. Return false.
    return false;
}

// Unscoped on purpose of use: the names convert to std::size_t and index the component vector and
// the arrays in exec directly. Reordering them means reordering components_of and the compile
// calls in create too.
enum ComponentIndex : std::size_t {
    kProtocol,
    kUsername,
    kPassword,
    kHostname,
    kPort,
    kPathname,
    kSearch,
    kHash,
};

}  // namespace

// Holds the compiled form behind a pointer, so the header needs only a declaration of Component.
// The vector is empty after construction and has eight entries once create succeeds; the accessors
// and the matching methods index it without checking. Moving a URLPattern leaves the source with a
// null impl_, so it must not be queried afterwards.
struct URLPattern::Impl {
    std::vector<Component> components;  // by ComponentIndex
};

URLPattern::URLPattern() : impl_(std::make_unique<Impl>()) {}
URLPattern::URLPattern(URLPattern&&) noexcept = default;
URLPattern& URLPattern::operator=(URLPattern&&) noexcept = default;
// Defined here and not in the header because std::unique_ptr needs the complete Impl to destroy
// it.
URLPattern::~URLPattern() = default;

// https://urlpattern.spec.whatwg.org/#url-pattern-create (string input)
Result<URLPattern, PatternError> URLPattern::create(std::string_view input,
                                                    std::optional<std::string_view> base_url,
                                                    URLPatternOptions options) {
    // 1-2.1. Parse the constructor string.
    auto init = parse_a_constructor_string(to_scalar_value_string(input), canonicalize_a_protocol);
    if (!init) {
        return unexpected(std::move(init).error());
    }
    // 2.2. A relative pattern needs a base URL.
    if (!base_url && !init->protocol) {
        return unexpected(PatternError{"a relative pattern needs a base URL"});
    }
    // 2.3. Carry the base URL along.
    if (base_url) {
        init->base_url = to_scalar_value_string(*base_url);
    }
    // From here on the string form is handled exactly like a dictionary, including the parsing of
    // the base URL and its errors.
    return create(*init, options);
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create (init input)
Result<URLPattern, PatternError> URLPattern::create(const URLPatternInit& input,
                                                    URLPatternOptions options) {
    const URLPatternInit init = to_scalar_value_strings(input);
    // 4. Process the init as a pattern.
    auto processed = process_a_urlpatterninit(init, InitType::Pattern, InitDefaults{});
    if (!processed) {
        return unexpected(std::move(processed).error());
    }
    URLPatternInit& processed_init = *processed;
    // 5. What is not given matches anything.
    for (std::optional<std::string>* component : components_of(processed_init)) {
        // After this loop every component has a value, which the unchecked dereferences below
        // depend on. A component that is set but empty stays empty and so matches differently from
        // one left out.
        if (!*component) {
            *component = "*";
        }
    }
    // 6. A special scheme's default port is the empty port.
    if (is_a_special_scheme(*processed_init.protocol)) {
        if (const auto port = url::default_port(*processed_init.protocol);
            port && *processed_init.port == std::to_string(*port)) {
            processed_init.port = "";
        }
    }
    // 7-18. Compile each component.
    URLPattern url_pattern;
    auto& components = url_pattern.impl_->components;
    components.reserve(8);
    // Compiles one component and appends it, so the position of a component follows from the order
    // of the calls. A failure appends nothing and is given back to the caller.
    const auto add = [&](const std::string& value, EncodingCallback callback,
                         const Options& compile_options) -> Result<void, PatternError> {
        auto component = Component::compile_a_component(value, callback, compile_options);
        if (!component) {
            return unexpected(std::move(component).error());
        }
        components.push_back(std::move(*component));
        return {};
    };
// A macro because a lambda cannot return from create: this wraps the call and leaves create with
// the error of the first component that fails. The partly filled url_pattern is then simply
// destroyed.
#define DESK_ADD(value, callback, compile_options)           \
    do {                                                     \
        auto added_ = add(value, callback, compile_options); \
        if (!added_) {                                       \
            return unexpected(std::move(added_).error());    \
        }                                                    \
    } while (false)
    // These calls must run in ComponentIndex order. The protocol also has to be compiled before
    // the pathname, whose treatment depends on it.
    DESK_ADD(*processed_init.protocol, canonicalize_a_protocol, default_options());
    DESK_ADD(*processed_init.username, canonicalize_a_username, default_options());
    DESK_ADD(*processed_init.password, canonicalize_a_password, default_options());
    // The choice is made on the pattern text, before compiling, because the encoding callback has
    // to be known when the compiler runs.
    if (hostname_pattern_is_an_ipv6_address(*processed_init.hostname)) {
        DESK_ADD(*processed_init.hostname, canonicalize_an_ipv6_hostname, hostname_options());
    } else {
        DESK_ADD(*processed_init.hostname, canonicalize_a_hostname, hostname_options());
    }
    DESK_ADD(*processed_init.port, canonicalize_a_port_callback, default_options());
    Options compile_options = default_options();
    // The caller's choice about case reaches the pathname, search and hash alone; the components
    // compiled above use the default options whatever was asked.
    compile_options.ignore_case = options.ignore_case;
    // Asks the compiled protocol and not its text, so a pattern such as "http{s}?" or "*" counts
    // as special when it can match a special scheme. The pathname then gets the path options and
    // the hierarchical canonicalizer, otherwise the opaque one.
    if (protocol_component_matches_a_special_scheme(components[kProtocol])) {
        Options path_compile_options = pathname_options();
        path_compile_options.ignore_case = options.ignore_case;
        DESK_ADD(*processed_init.pathname, canonicalize_a_pathname, path_compile_options);
    } else {
        DESK_ADD(*processed_init.pathname, canonicalize_an_opaque_pathname, compile_options);
    }
    DESK_ADD(*processed_init.search, canonicalize_a_search, compile_options);
    DESK_ADD(*processed_init.hash, canonicalize_a_hash, compile_options);
#undef DESK_ADD
    // 19. Return the URL pattern.
    return url_pattern;
}

// This and the accessors below return references into the compiled components, so they are valid
// only while the URLPattern lives and is not moved over.
const std::string& URLPattern::protocol() const {
    return impl_->components[kProtocol].pattern_string();
}
const std::string& URLPattern::username() const {
    return impl_->components[kUsername].pattern_string();
}
const std::string& URLPattern::password() const {
    return impl_->components[kPassword].pattern_string();
}
const std::string& URLPattern::hostname() const {
    return impl_->components[kHostname].pattern_string();
}
const std::string& URLPattern::port() const {
    return impl_->components[kPort].pattern_string();
}
const std::string& URLPattern::pathname() const {
    return impl_->components[kPathname].pattern_string();
}
const std::string& URLPattern::search() const {
    return impl_->components[kSearch].pattern_string();
}
const std::string& URLPattern::hash() const {
    return impl_->components[kHash].pattern_string();
}

// https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
bool URLPattern::has_regexp_groups() const {
    // One component with a regular expression group is enough, so the search ends at the first.
    for (const Component& component : impl_->components) {
        if (component.has_regexp_groups()) {
            return true;
        }
    }
    return false;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match
Result<std::optional<URLPatternResult>, PatternError> URLPattern::exec(
    const URLPatternInput& input, std::optional<std::string_view> base_url_string) const {
    // 1-8. Every component starts empty.
    std::array<std::string, 8> values;
    // 9-11. The inputs as given.
    std::vector<URLPatternInput> inputs;
    // The result reports the inputs as the caller gave them, so the copy is taken before any
    // conversion.
    inputs.push_back(input);
    if (const auto* init_input = std::get_if<URLPatternInit>(&input)) {
        // 12.1. An init takes no separate base URL.
        if (base_url_string) {
            // Misuse of the call is an error, in contrast to input that is not a valid URL, which
            // further down gives an empty optional.
            return unexpected(PatternError{"a base URL goes inside the init dictionary"});
        }
        // 12.2. Process it as a URL; an error there is no match.
        const InitDefaults empty{"", "", "", "", "", "", "", ""};
        auto apply_result =
            process_a_urlpatterninit(to_scalar_value_strings(*init_input), InitType::Url, empty);
        if (!apply_result) {
            return std::optional<URLPatternResult>{};
        }
        // 12.3-12.10. Take its components.
        std::size_t index = 0;
        // The running index is right only because components_of follows ComponentIndex.
        for (std::optional<std::string>* component : components_of(*apply_result)) {
            values[index++] = component->value_or(std::string());
        }
    } else {
        // 13.1-13.2. Parse the string, against the base URL when given.
        const std::string input_string = to_scalar_value_string(std::get<std::string>(input));
        std::optional<url::Url> base_url;
        if (base_url_string) {
            const std::string base_string = to_scalar_value_string(*base_url_string);
            base_url = url::basic_url_parse(base_string);
            if (!base_url) {
                // An unusable base URL means no match even when the input string is absolute and
                // would not have needed it.
                return std::optional<URLPatternResult>{};
            }
            // Recorded only when a base was given, so inputs has one or two entries. Unlike the
            // first, this one is the converted text.
            inputs.emplace_back(base_string);
        }
        // The parser gets a pointer into the local optional, or null when there is no base; a
        // relative input without one fails to parse and so does not match.
        const auto url = url::basic_url_parse(input_string, base_url ? &*base_url : nullptr);
        if (!url) {
            return std::optional<URLPatternResult>{};
        }
        // 13.3-13.11. The URL's components.
        values[kProtocol] = url->scheme;
        values[kUsername] = url->username;
        values[kPassword] = url->password;
        values[kHostname] = url->host.value_or(std::string());
        values[kPort] = url->port_text();
        values[kPathname] = url->pathname();
        values[kSearch] = url->query.value_or(std::string());
        values[kHash] = url->fragment.value_or(std::string());
    }
    // 14-22. Run each component's expression; any miss is no match.
    std::array<URLPatternComponentResult, 8> results;
    // The same index picks the compiled component, its text and its result slot. The first miss
    // ends the whole match, so no partial result gets out.
    for (std::size_t index = 0; index < 8; ++index) {
        auto component_result = impl_->components[index].exec(values[index]);
        if (!component_result) {
            return std::optional<URLPatternResult>{};
        }
        results[index] = std::move(*component_result);
    }
    // 23-32. The result.
    URLPatternResult result;
    result.inputs = std::move(inputs);
    result.protocol = std::move(results[kProtocol]);
    result.username = std::move(results[kUsername]);
    result.password = std::move(results[kPassword]);
    result.hostname = std::move(results[kHostname]);
    result.port = std::move(results[kPort]);
    result.pathname = std::move(results[kPathname]);
    result.search = std::move(results[kSearch]);
    result.hash = std::move(results[kHash]);
    return std::optional<URLPatternResult>{std::move(result)};
}

// https://urlpattern.spec.whatwg.org/#dom-urlpattern-test
Result<bool, PatternError> URLPattern::test(const URLPatternInput& input,
                                            std::optional<std::string_view> base_url) const {
    auto result = exec(input, base_url);
    if (!result) {
        return unexpected(std::move(result).error());
    }
    // Two layers are unwrapped: the outer one, checked above, says whether the call was valid, and
    // the inner optional says whether there was a match.
    return result->has_value();
}

// The match algorithm for a URL input, without the result record. The cheap, most telling
// components go first; the path is serialized only when its component needs it.
bool URLPattern::test(const url::Url& url) const {
    // Absent parts are given to the components as empty text, as in exec, so that both ways of
    // matching agree.
    const auto& c = impl_->components;
    if (!c[kProtocol].test(url.scheme)) {
        return false;
    }
    // The view refers to the URL's own host, so nothing is copied.
    if (!c[kHostname].test(url.host ? std::string_view(*url.host) : std::string_view())) {
        return false;
    }
    // A port has at most five digits (65535), so eight bytes are enough and the conversion's error
    // code can be ignored. The buffer is declared out here because port_text refers to it after
    // the block below ends.
    char port_buffer[8];
    std::string_view port_text;
    if (url.port) {
        const auto [end, ec] = std::to_chars(port_buffer, port_buffer + sizeof port_buffer,
                                             static_cast<unsigned>(*url.port));
        (void)ec;
        // std::to_chars writes no terminating zero, so the length comes from the end pointer: 8443
        // gives a view of four characters. Without a port the view stays empty.
        port_text = std::string_view(port_buffer, static_cast<std::size_t>(end - port_buffer));
    }
    if (!c[kPort].test(port_text)) {
        return false;
    }
    if (!c[kUsername].test(url.username) || !c[kPassword].test(url.password)) {
        return false;
    }
    if (!c[kSearch].test(url.query ? std::string_view(*url.query) : std::string_view()) ||
        !c[kHash].test(url.fragment ? std::string_view(*url.fragment) : std::string_view())) {
        return false;
    }
    // Checked first so that a pattern whose pathname accepts anything is decided without building
    // the path string. The other components have matched by now, so this is the final answer.
    if (c[kPathname].matches_any_string()) {
        return true;
    }
    return c[kPathname].test(url.pathname());
}

}  // namespace desk::urlpattern
