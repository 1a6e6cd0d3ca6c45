#pragma once

// Hosts (https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)): the host parser's
// pieces, exposed for the URL parser and for tests. The public entry points (`host_parse`,
// `domain_to_ascii`) are declared in url.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desk::url {

// https://url.spec.whatwg.org/#concept-ipv4
using IPv4Address = std::uint32_t;
// https://url.spec.whatwg.org/#concept-ipv6
using IPv6Address = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#forbidden-host-code-point
bool is_forbidden_host_code_point(unsigned char c);
// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(unsigned char c);

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<IPv4Address> ipv4_parse(std::string_view input);
// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<IPv6Address> ipv6_parse(std::string_view input);
// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<std::string> opaque_host_parse(std::string_view input);

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void ipv4_serialize(IPv4Address address, std::string& output);
// https://url.spec.whatwg.org/#concept-ipv6-serializer (without the brackets)
void ipv6_serialize(const IPv6Address& address, std::string& output);

}  // namespace desk::url
