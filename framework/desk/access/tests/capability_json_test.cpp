/*
 * Feeds JSON texts to capability_from_json and checks either the capability it fills in or the
 * error message it returns. The first two tests take the success path, once with every key the
 * tests know and once with the optional ones absent. The third runs a table of broken texts and
 * compares a fragment of the message, so wording around that fragment may change freely.
 */
#include "desk/access/capability_json.hpp"

#include <string>

#include <gtest/gtest.h>

namespace desk::access {
namespace {

TEST(CapabilityJson, ReadsAFullDefinition) {
    auto capability = capability_from_json(R"({
        "identifier": "panel",
        "description": "pages of the panel",
        "windows": ["main", "helper-*"],
        "webviews": ["side"],
        "local_pages": true,
        "remote_urls": ["https://example.com"],
        "permissions": ["core:default", "allow-a"]
    })");
    ASSERT_TRUE(capability) << capability.error().message;
    EXPECT_EQ(capability->identifier, "panel");
    EXPECT_EQ(capability->description, "pages of the panel");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces; the one-element lists below have no such comma and go without.
    EXPECT_EQ(capability->windows, (std::vector<std::string>{"main", "helper-*"}));
    EXPECT_EQ(capability->webviews, std::vector<std::string>{"side"});
    EXPECT_EQ(capability->local, LocalPages::Granted);
    EXPECT_EQ(capability->remote_urls, std::vector<std::string>{"https://example.com"});
    EXPECT_EQ(capability->permissions, (std::vector<std::string>{"core:default", "allow-a"}));
}

TEST(CapabilityJson, OptionalKeysMayBeLeftOut) {
    // Empty lists are legal for the required keys; only description and webviews are missing here,
    // and both come out empty.
    auto capability = capability_from_json(
        R"({"identifier": "x", "windows": [], "local_pages": false, "remote_urls": [],
            "permissions": []})");
    ASSERT_TRUE(capability) << capability.error().message;
    EXPECT_EQ(capability->local, LocalPages::Denied);
    EXPECT_TRUE(capability->webviews.empty());
    EXPECT_TRUE(capability->description.empty());
}

TEST(CapabilityJson, BadDefinitionsAreClearErrors) {
    // Has no braces, so a case can append keys before closing the object. It omits "permissions"
    // on purpose: used alone it triggers the missing-key error, and each case that appends that
    // key has one single mistake left.
    const std::string base =
        R"("identifier": "x", "windows": ["main"], "local_pages": true, "remote_urls": [])";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{", "not valid JSON"},
        {"[1, 2]", "must be a JSON object"},
        {"\"text\"", "must be a JSON object"},
        {"{" + base + "}", "lacks the key \"permissions\""},
        {"{" + base + R"(, "permissions": [], "windws": []})", "unknown capability key \"windws\""},
        {"{" + base + R"(, "permissions": "allow-a"})", "\"permissions\" must be a list"},
        {"{" + base + R"(, "permissions": [1]})", "\"permissions\" must be a list"},
        {R"({"identifier": 1, "windows": [], "local_pages": true, "remote_urls": [],
             "permissions": []})",
         "\"identifier\" must be a string"},
        {R"({"identifier": "x", "windows": [], "local_pages": "yes", "remote_urls": [],
             "permissions": []})",
         "\"local_pages\" must be true or false"},
        {std::string(100000, '[') + std::string(100000, ']'), "must be a JSON object"},
    };
    for (const Case& c : cases) {
        // The deeply nested case is 200000 characters long, so the trace shows just the first 80.
        SCOPED_TRACE(c.text.substr(0, 80));
        auto capability = capability_from_json(c.text);
        ASSERT_FALSE(capability);
        // Looks for a fragment anywhere in the message; npos would mean it is absent.
        EXPECT_NE(capability.error().message.find(c.message), std::string::npos)
            << capability.error().message;
    }
}

}  // namespace
}  // namespace desk::access
