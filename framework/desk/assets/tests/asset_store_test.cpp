/*
 * Checks the store against entries made with the real encoder: what goes in compressed must come
 * out byte for byte, an unknown key must differ from a failure, and damaged data must be an error.
 * A separate table checks MIME types, which need no store.
 */
#include "desk/assets/asset_store.hpp"
#include "desk/assets/brotli_compress.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using desk::AssetStore;

// The inputs cover an empty file, a short one, a run that compresses very well, and random bytes
// that hardly compress. The last two exceed the decoder's 16384-byte buffer, so they take several
// passes.
TEST(AssetStore, ReadsBackWhatWasCompressed) {
    std::string big;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        big.push_back(static_cast<char>(random() & 0xff));
    }
    const std::string texts[] = {"", "<!doctype html><p>hi</p>", std::string(100000, 'a'), big};
    AssetStore store;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        store.add("/f" + std::to_string(i), desk::brotli_compress(texts[i]));
    }
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        auto read = store.get("/f" + std::to_string(i));
        ASSERT_TRUE(read) << read.error().message;
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(**read, texts[i]);
    }
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"/f0", "/f1", "/f2", "/f3"}));
}

// The outer check is for the absence of an error, the inner one for the absence of an entry. Keys
// are compared exactly, so a different case is a different key.
TEST(AssetStore, MissingKeyIsNotFoundNotFailure) {
    AssetStore store;
    store.add("/index.html", desk::brotli_compress("x"));
    auto read = store.get("/other.html");
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());
    auto case_differs = store.get("/INDEX.html");
    ASSERT_TRUE(case_differs);
    EXPECT_FALSE(case_differs->has_value());
}

// Half a stream runs out of input, and "junk" leaves four bytes unread after a complete stream;
// the third entry is not brotli data.
TEST(AssetStore, DamagedEntriesFail) {
    auto good = desk::brotli_compress(std::string(5000, 'q') + "tail");
    AssetStore store;
    store.add("/truncated", std::string_view(good).substr(0, good.size() / 2));
    store.add("/trailing", good + "junk");
    store.add("/garbage", "\xff\xff\xff\xff not brotli at all");
    for (const char* key : {"/truncated", "/trailing", "/garbage"}) {
        auto read = store.get(key);
        EXPECT_FALSE(read) << key;
    }
}

// Besides plain extensions, the cases cover upper case, a dot in a directory name, a leading dot
// and an unlisted extension.
TEST(AssetStore, MimeTypesByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/a/b/app.JS", "text/javascript"},
        {"/style.css", "text/css"},
        {"/data.json", "application/json"},
        {"/icon.svg", "image/svg+xml"},
        {"/icon.png", "image/png"},
        {"/font.woff2", "font/woff2"},
        {"/noext", "application/octet-stream"},
        {"/dir.d/noext", "application/octet-stream"},
        {"/.hidden", "application/octet-stream"},
        {"/x.unknown", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases) {
        EXPECT_EQ(desk::mime_type_for(key), type) << key;
    }
}

}  // namespace
