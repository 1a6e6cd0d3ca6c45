// Maintainer tool (not built with the project): regenerates the table in uts46_update.cpp.
//
// It compares, code point by code point, what the system ICU's "uts46" normalizer does with
// the current UTS #46 IDNA mapping table, given as JSON in the layout of the npm package "tr46"
// (lib/mappingTable.json: [[range or code point], status, mapping?] with the statuses 1 mapped,
// 2 valid, 3 disallowed, 6 deviation, 7 ignored), and prints the rows where applying the new
// mapping before ICU gives the new result.
//
//   g++ -O2 -std=c++20 uts46_update_gen.cpp -o uts46_update_gen $(pkg-config --cflags --libs
//       icu-uc icu-i18n)
//   ./uts46_update_gen mappingTable.json > rows.txt
//
// Code points that the new table keeps valid but ICU maps or refuses cannot be fixed this way;
// they are counted on the standard error stream (in practice: characters ICU does not know yet).

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

enum Status { kMapped = 1, kValid = 2, kDisallowed = 3, kDeviation = 6, kIgnored = 7 };

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: uts46_update_gen mappingTable.json\n";
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* uts46 =
        icu::Normalizer2::getInstance(nullptr, "uts46", UNORM2_COMPOSE, status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        std::cerr << "ICU normalizers unavailable\n";
        return 1;
    }
    std::ifstream file(argv[1]);
    const auto table = nlohmann::json::parse(file, nullptr, false);
    if (!table.is_array()) {
        std::cerr << argv[1] << ": not a mapping table\n";
        return 1;
    }
    std::vector<int> statuses(0x110000, kDisallowed);
    std::vector<icu::UnicodeString> mappings(0x110000);
    for (const auto& row : table) {
        const UChar32 low = row[0].is_array() ? row[0][0].get<UChar32>() : row[0].get<UChar32>();
        const UChar32 high = row[0].is_array() ? row[0][1].get<UChar32>() : low;
        const icu::UnicodeString mapping =
            row.size() > 2 ? icu::UnicodeString::fromUTF8(row[2].get<std::string>())
                           : icu::UnicodeString();
        for (UChar32 c = low; c <= high; ++c) {
            statuses[static_cast<std::size_t>(c)] = row[1].get<int>();
            mappings[static_cast<std::size_t>(c)] = mapping;
        }
    }
    int unfixable = 0;
    for (UChar32 c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const icu::UnicodeString source(c);
        UErrorCode error = U_ZERO_ERROR;
        const icu::UnicodeString icu_result = uts46->normalize(source, error);
        const bool icu_disallows = c == 0xFFFD || icu_result.indexOf(u'\uFFFD') >= 0;
        const int wanted_status = statuses[static_cast<std::size_t>(c)];
        const bool disallowed = wanted_status == kDisallowed;
        icu::UnicodeString wanted;
        if (wanted_status == kMapped) {
            wanted = nfc->normalize(mappings[static_cast<std::size_t>(c)], error);
        } else if (wanted_status == kValid || wanted_status == kDeviation) {
            wanted = source;
        }
        if (disallowed ? icu_disallows : (!icu_disallows && wanted == icu_result)) {
            continue;
        }
        const bool fixable =
            !disallowed &&
            (wanted_status == kIgnored ||
             (wanted_status == kMapped && uts46->normalize(wanted, error) == wanted));
        if (!fixable) {
            ++unfixable;
            continue;
        }
        std::string replacement;
        wanted.toUTF8String(replacement);
        std::printf("    {0x%04X, \"", static_cast<unsigned>(c));
        for (const unsigned char byte : replacement) {
            std::printf("\\x%02X", byte);
        }
        std::printf("\"},  // %s\n", wanted_status == kIgnored ? "ignored" : "mapped");
    }
    std::cerr << unfixable << " code points differ but cannot be fixed ahead of ICU\n";
    return 0;
}
