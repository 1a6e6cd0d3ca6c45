#include "desk/urlpattern/constructor_string_parser.hpp"

#include "desk/urlpattern/component.hpp"
#include "desk/urlpattern/tokenizer.hpp"

namespace desk::urlpattern {

namespace {

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State {
    // Here it is still open whether the string starts with a protocol or is relative.
    Init,
    Protocol,
    // A provisional state with no result field: the text turns out to be either a username or a
    // hostname.
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
struct ConstructorStringParser {
    // A view, so the caller's string must outlive the parser; component strings are cut from it by
    // token offsets.
    std::string_view input;
    TokenList token_list;
    URLPatternInit result;
    // A position in the token list, not a byte offset into the input.
    std::size_t component_start = 0;
    std::size_t token_index = 0;
    // The main loop sets this to 1 on each turn. State changes and rewinds set it to 0, so that
    // the token they land on is examined under the new state and not skipped.
    std::size_t token_increment = 1;
    std::size_t group_depth = 0;
    long hostname_ipv6_bracket_depth = 0;  // signed: a stray "]" may take it below zero
    bool protocol_matches_a_special_scheme_flag = false;
    State state = State::Init;

    // Init, Authority and Done have no field and give null. change_state excludes the same three
    // before it dereferences the result, so the two lists must stay in step.
    std::optional<std::string>* result_field(State of) {
        switch (of) {
            case State::Protocol:
                return &result.protocol;
            case State::Username:
                return &result.username;
            case State::Password:
                return &result.password;
            case State::Hostname:
                return &result.hostname;
            case State::Port:
                return &result.port;
            case State::Pathname:
                return &result.pathname;
            case State::Search:
                return &result.search;
            case State::Hash:
                return &result.hash;
            default:
                return nullptr;
        }
    }

    // https://urlpattern.spec.whatwg.org/#change-state
    void change_state(State new_state, std::size_t skip) {
        // 1. Store the component that ends here.
        if (state != State::Init && state != State::Authority && state != State::Done) {
            *result_field(state) = make_a_component_string();
        }
        // 2. Components skipped over become empty (or "/" for a special pathname).
        if (state != State::Init && new_state != State::Done) {
            const bool from_before_hostname = state == State::Protocol ||
                                              state == State::Authority ||
                                              state == State::Username || state == State::Password;
            const bool from_before_pathname =
                from_before_hostname || state == State::Hostname || state == State::Port;
            if (from_before_hostname &&
                (new_state == State::Port || new_state == State::Pathname ||
                 new_state == State::Search || new_state == State::Hash) &&
                !result.hostname) {
                result.hostname = "";
            }
            if (from_before_pathname && (new_state == State::Search || new_state == State::Hash) &&
                !result.pathname) {
                result.pathname = protocol_matches_a_special_scheme_flag ? "/" : "";
            }
            if ((from_before_pathname || state == State::Pathname) && new_state == State::Hash &&
                !result.search) {
                result.search = "";
            }
        }
        // 3-6. Move on.
        state = new_state;
        // The component stored above ends at the old token index, so the index may move only now.
        // The skip steps over the delimiter, which keeps it out of the next component.
        token_index += skip;
        component_start = token_index;
        token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind
    void rewind() {
        // Only the position goes back; fields already stored and the state are kept.
        token_index = component_start;
        token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
    void rewind_and_set_state(State new_state) {
        rewind();
        state = new_state;
    }

    // https://urlpattern.spec.whatwg.org/#get-a-safe-token
    const Token& get_a_safe_token(std::size_t index) const {
        // 1. Inside the list: that token.
        if (index < token_list.size()) {
            // Lookahead may run past the end, as next_is_authority_slashes does with two tokens.
            // The fallback below needs a list that is not empty.
            return token_list[index];
        }
        // 2-6. Otherwise the final end token.
        return token_list.back();
    }

    // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
    bool is_a_non_special_pattern_char(std::size_t index, std::string_view value) const {
        // 1. The token at index.
        const Token& token = get_a_safe_token(index);
        // 2. Its value must be value.
        if (token.value != value) {
            // Equal text is not enough: a brace or modifier token has a meaning in the pattern
            // syntax and must not count as a URL delimiter.
            return false;
        }
        // 3-4. And it must be plain text.
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }

    // https://urlpattern.spec.whatwg.org/#is-a-protocol-suffix
    bool is_a_protocol_suffix() const { return is_a_non_special_pattern_char(token_index, ":"); }

    // https://urlpattern.spec.whatwg.org/#next-is-authority-slashes
    bool next_is_authority_slashes() const {
        // Near the end both lookups may give the end token, whose type is not plain text, so the
        // answer is false.
        return is_a_non_special_pattern_char(token_index + 1, "/") &&
               is_a_non_special_pattern_char(token_index + 2, "/");
    }

    // https://urlpattern.spec.whatwg.org/#is-an-identity-terminator
    bool is_an_identity_terminator() const {
        return is_a_non_special_pattern_char(token_index, "@");
    }

    // https://urlpattern.spec.whatwg.org/#is-a-password-prefix
    bool is_a_password_prefix() const { return is_a_non_special_pattern_char(token_index, ":"); }

    // https://urlpattern.spec.whatwg.org/#is-a-port-prefix
    bool is_a_port_prefix() const { return is_a_non_special_pattern_char(token_index, ":"); }

    // https://urlpattern.spec.whatwg.org/#is-a-pathname-start
    bool is_a_pathname_start() const { return is_a_non_special_pattern_char(token_index, "/"); }

    // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
    bool is_a_search_prefix() const {
        // 1. A plain "?".
        if (is_a_non_special_pattern_char(token_index, "?")) {
            return true;
        }
        // 2. Otherwise the token must at least be "?".
        if (token_list[token_index].value != "?") {
            return false;
        }
        // 3-4. At the start it is a search prefix.
        if (token_index == 0) {
            // This return also protects the subtraction below, which would wrap at index 0.
            return true;
        }
        // 5-6. After a group it is that group's modifier instead.
        const Token& previous_token = get_a_safe_token(token_index - 1);
        // In "/:id?" the "?" follows a name and makes it optional, so the pathname goes on. In
        // "/a?b" it follows an ordinary character and starts the search.
        if (previous_token.type == TokenType::Name || previous_token.type == TokenType::Regexp ||
            previous_token.type == TokenType::Close || previous_token.type == TokenType::Asterisk) {
            return false;
        }
        // 7. Return true.
        return true;
    }

    // https://urlpattern.spec.whatwg.org/#is-a-hash-prefix
    bool is_a_hash_prefix() const { return is_a_non_special_pattern_char(token_index, "#"); }

    // https://urlpattern.spec.whatwg.org/#is-a-group-open
    bool is_a_group_open() const { return token_list[token_index].type == TokenType::Open; }

    // https://urlpattern.spec.whatwg.org/#is-a-group-close
    bool is_a_group_close() const { return token_list[token_index].type == TokenType::Close; }

    // https://urlpattern.spec.whatwg.org/#is-an-ipv6-open
    bool is_an_ipv6_open() const { return is_a_non_special_pattern_char(token_index, "["); }

    // https://urlpattern.spec.whatwg.org/#is-an-ipv6-close
    bool is_an_ipv6_close() const { return is_a_non_special_pattern_char(token_index, "]"); }

    // https://urlpattern.spec.whatwg.org/#make-a-component-string
    std::string make_a_component_string() const {
        // 1-2. The current token.
        const Token& token = token_list[token_index];
        // 3-5. From the component's first token to this one.
        const std::size_t component_start_input_index = get_a_safe_token(component_start).index;
        const std::size_t end_index = token.index;
        // 6. The substring between them.
        if (end_index <= component_start_input_index) {
            // An empty component starts at its own delimiter. The test also keeps the unsigned
            // length below from wrapping.
            return {};
        }
        return std::string(
            input.substr(component_start_input_index, end_index - component_start_input_index));
    }

    // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
    Result<void, PatternError> compute_protocol_matches_a_special_scheme_flag(
        EncodingCallback canonicalize_protocol) {
        // 1. The protocol so far.
        const std::string protocol_string = make_a_component_string();
        // 2. Compile it.
        auto protocol_component = Component::compile_a_component(
            protocol_string, canonicalize_protocol, default_options());
        // A protocol that does not compile stops the whole parse, even though the component built
        // here serves only to compute the flag.
        if (!protocol_component) {
            return unexpected(std::move(protocol_component).error());
        }
        // 3. Set the flag when it matches a special scheme.
        if (protocol_component_matches_a_special_scheme(*protocol_component)) {
            // The flag starts false and is not cleared again; one protocol is read per parse.
            protocol_matches_a_special_scheme_flag = true;
        }
        return {};
    }
};

}  // namespace

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
Result<URLPatternInit, PatternError> parse_a_constructor_string(
    std::string_view input, EncodingCallback canonicalize_protocol) {
    // 1. A new parser over the leniently tokenized input.
    ConstructorStringParser parser;
    parser.input = input;
    auto tokens = tokenize(input, TokenizePolicy::Lenient);
    if (!tokens) {
        return unexpected(std::move(tokens).error());
    }
    parser.token_list = std::move(*tokens);
    // 2. While the token index is inside the token list:
    while (parser.token_index < parser.token_list.size()) {
        // 2.1. Reset the increment.
        parser.token_increment = 1;
        // 2.2. At the end token:
        if (parser.token_list[parser.token_index].type == TokenType::End) {
            // 2.2.1. No protocol found: a relative pattern; find where it begins.
            if (parser.state == State::Init) {
                // The component start is still 0 in Init, so this goes back to the first token and
                // the checks below look at how the string begins.
                parser.rewind();
                if (parser.is_a_hash_prefix()) {
                    // For "#top" the hash begins after the "#", and the loop then runs to the end
                    // token, where "top" is stored.
                    parser.change_state(State::Hash, 1);
                } else if (parser.is_a_search_prefix()) {
                    parser.change_state(State::Search, 1);
                } else {
                    // Nothing is skipped, because a leading "/" is part of the pathname.
                    parser.change_state(State::Pathname, 0);
                }
                // The increment is 0 after the state change, so the next turn starts exactly at
                // the new component's first token.
                parser.token_index += parser.token_increment;
                continue;
            }
            // 2.2.2. No "@" found: there is no username or password.
            if (parser.state == State::Authority) {
                // A "/", "?" or "#" would have left Authority earlier, so everything since the
                // component start belongs to the hostname.
                parser.rewind_and_set_state(State::Hostname);
                parser.token_index += parser.token_increment;
                continue;
            }
            // 2.2.3-2.2.4. Done.
            parser.change_state(State::Done, 0);
            break;
        }
        // 2.3. Skip everything inside "{ ... }".
        if (parser.is_a_group_open()) {
            // Delimiters between braces are not seen by the state switch, so a group such as
            // "{:80}" stays whole inside its component.
            ++parser.group_depth;
            parser.token_index += parser.token_increment;
            continue;
        }
        // 2.4. Inside a group only its close counts.
        if (parser.group_depth > 0) {
            if (parser.is_a_group_close()) {
                // The closing brace goes on to the switch, where none of the checks accept it, and
                // is then stepped over like an ordinary token.
                --parser.group_depth;
            } else {
                parser.token_index += parser.token_increment;
                continue;
            }
        }
        // 2.5. Switch on the state.
        switch (parser.state) {
            case State::Init:
                if (parser.is_a_protocol_suffix()) {
                    // The colon proves that there is a protocol, but the text before it was not
                    // stored; going back lets the Protocol state reach the same colon and cut it
                    // out.
                    parser.rewind_and_set_state(State::Protocol);
                }
                break;
            case State::Protocol:
                if (parser.is_a_protocol_suffix()) {
                    // This has to run before change_state, which moves both the component start
                    // and the token index that mark the protocol text.
                    if (auto computed = parser.compute_protocol_matches_a_special_scheme_flag(
                            canonicalize_protocol);
                        !computed) {
                        return unexpected(std::move(computed).error());
                    }
                    State next_state = State::Pathname;
                    std::size_t skip = 1;
                    if (parser.next_is_authority_slashes()) {
                        next_state = State::Authority;
                        // Three tokens are skipped: the colon and both slashes.
                        skip = 3;
                    } else if (parser.protocol_matches_a_special_scheme_flag) {
                        // A special scheme has an authority even without slashes. Other schemes go
                        // straight to the pathname: "data\:foo" gives the protocol "data", an
                        // empty hostname and the pathname "foo".
                        next_state = State::Authority;
                    }
                    parser.change_state(next_state, skip);
                }
                break;
            case State::Authority:
                if (parser.is_an_identity_terminator()) {
                    parser.rewind_and_set_state(State::Username);
                } else if (parser.is_a_pathname_start() || parser.is_a_search_prefix() ||
                           parser.is_a_hash_prefix()) {
                    parser.rewind_and_set_state(State::Hostname);
                }
                break;
            case State::Username:
                if (parser.is_a_password_prefix()) {
                    parser.change_state(State::Password, 1);
                } else if (parser.is_an_identity_terminator()) {
                    // No password was given, so its field stays unset and is not made empty.
                    parser.change_state(State::Hostname, 1);
                }
                break;
            case State::Password:
                // Only "@" ends the password, so a further colon remains part of it.
                if (parser.is_an_identity_terminator()) {
                    parser.change_state(State::Hostname, 1);
                }
                break;
            case State::Hostname:
                if (parser.is_an_ipv6_open()) {
                    // The depth keeps the colons of an address apart from the port's. In
                    // "[::1]:80" the first two colons are met at depth 1, and the last one at
                    // depth 0 starts the port.
                    ++parser.hostname_ipv6_bracket_depth;
                } else if (parser.is_an_ipv6_close()) {
                    --parser.hostname_ipv6_bracket_depth;
                } else if (parser.is_a_port_prefix() && parser.hostname_ipv6_bracket_depth == 0) {
                    parser.change_state(State::Port, 1);
                } else if (parser.is_a_pathname_start()) {
                    // The slash is kept as the pathname's first character, whereas the ":", "?"
                    // and "#" of the other branches are dropped.
                    parser.change_state(State::Pathname, 0);
                } else if (parser.is_a_search_prefix()) {
                    parser.change_state(State::Search, 1);
                } else if (parser.is_a_hash_prefix()) {
                    parser.change_state(State::Hash, 1);
                }
                break;
            case State::Port:
                if (parser.is_a_pathname_start()) {
                    parser.change_state(State::Pathname, 0);
                } else if (parser.is_a_search_prefix()) {
                    parser.change_state(State::Search, 1);
                } else if (parser.is_a_hash_prefix()) {
                    parser.change_state(State::Hash, 1);
                }
                break;
            case State::Pathname:
                if (parser.is_a_search_prefix()) {
                    // From here on a "/" is ordinary text, and only a search or hash prefix ends
                    // the pathname.
                    parser.change_state(State::Search, 1);
                } else if (parser.is_a_hash_prefix()) {
                    parser.change_state(State::Hash, 1);
                }
                break;
            case State::Search:
                // A second "?" is not looked for and stays in the search text.
                if (parser.is_a_hash_prefix()) {
                    parser.change_state(State::Hash, 1);
                }
                break;
            case State::Hash:
            // The hash has no closing delimiter and runs to the end token, where the move to Done
            // stores it.
            case State::Done:
                break;
        }
        // 2.6. Advance.
        parser.token_index += parser.token_increment;
    }
    // 3. A hostname without a port means the default port.
    if (parser.result.hostname && !parser.result.port) {
        // This waits until after the loop because change_state may also have filled in an empty
        // hostname, which then gets an empty port too. A relative pattern has no hostname, and its
        // port stays unset.
        parser.result.port = "";
    }
    // 4. Return the result.
    return std::move(parser.result);
}

}  // namespace desk::urlpattern
