// Page files are read from the source tree whole, byte for byte; a missing one is an error that
// names it, never an empty script.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bed/page_files.hpp"
#include "bed/paths.hpp"

namespace {

TEST(PageFile, IsTheWholeFile) {
    const auto path = std::filesystem::path(bed::source_dir()) / "tests/pages/driven/page.js";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string expected{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bed::page_file("driven/page.js"), expected);
}

TEST(PageFile, AMissingOrUnreadableFileNamesItself) {
    for (const std::string relative : {"driven/no-such-page.js", "driven", ""}) {
        SCOPED_TRACE(relative);
        try {
            const std::string text = bed::page_file(relative);
            ADD_FAILURE() << "read " << text.size() << " bytes";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("tests/pages/" + relative), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
