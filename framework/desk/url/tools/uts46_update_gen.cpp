#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
using namespace icu;
int main(int argc, char** argv) {
    UErrorCode st = U_ZERO_ERROR;
    const Normalizer2* uts46 = Normalizer2::getInstance(nullptr, "uts46", UNORM2_COMPOSE, st);
    const Normalizer2* nfc = Normalizer2::getNFCInstance(st);
    if (U_FAILURE(st)) {
        std::cerr << "icu\n";
        return 1;
    }
    std::ifstream f(argv[1]);
    auto table = nlohmann::json::parse(f);
    // status per cp from tr46
    std::vector<int> status(0x110000, 3);
    std::vector<std::u32string> mapping(0x110000);
    for (auto& e : table) {
        uint32_t lo, hi;
        if (e[0].is_array()) {
            lo = e[0][0];
            hi = e[0][1];
        } else {
            lo = hi = e[0];
        }
        int s = e[1];
        std::u32string m;
        if (e.size() > 2) {
            std::string u = e[2];
            UnicodeString us = UnicodeString::fromUTF8(u);
            for (int i = 0; i < us.length();) {
                UChar32 c = us.char32At(i);
                m.push_back(c);
                i += U16_LENGTH(c);
            }
        }
        for (uint32_t c = lo; c <= hi; ++c) {
            status[c] = s;
            mapping[c] = m;
        }
    }
    int counts[8] = {0};
    int impossible = 0, unassigned_new = 0;
    std::ofstream out(argv[2]);
    for (UChar32 c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        UnicodeString src(c);
        UErrorCode e = U_ZERO_ERROR;
        UnicodeString icu_out = uts46->normalize(src, e);
        bool icu_disallowed = icu_out.indexOf((UChar)0xFFFD) >= 0 && c != 0xFFFD;
        // ICU treats U+FFFD itself as disallowed
        if (c == 0xFFFD)
            icu_disallowed = true;
        // tr46 expected effective result
        int s = status[c];
        UnicodeString want;
        bool want_disallowed = false;
        if (s == 1) {
            for (auto ch : mapping[c])
                want.append((UChar32)ch);
        } else if (s == 2 || s == 6)
            want = src;
        else if (s == 7)
            want = UnicodeString();
        else
            want_disallowed = true;
        if (!want_disallowed) {
            UErrorCode e2 = U_ZERO_ERROR;
            want = nfc->normalize(want, e2);
        }
        bool same = want_disallowed ? icu_disallowed : (!icu_disallowed && want == icu_out);
        if (same)
            continue;
        // kind
        std::string kind;
        if (want_disallowed)
            kind = "disallow";
        else if (s == 7)
            kind = "ignore";
        else if (s == 1)
            kind = "map";
        else
            kind = "keep";
        // can premap? a "keep" means ICU alters/disallows c itself: impossible.
        bool possible = kind != "keep";
        if (possible && kind == "map") {
            // mapping must be left alone by ICU
            UErrorCode e3 = U_ZERO_ERROR;
            UnicodeString again = uts46->normalize(want, e3);
            if (again != want || again.indexOf((UChar)0xFFFD) >= 0)
                possible = false;
        }
        if (!possible) {
            if (u_charType(c) == U_UNASSIGNED)
                ++unassigned_new;
            else {
                ++impossible;
                std::cerr << std::hex << "impossible " << c << " kind " << kind << " status " << s
                          << "\n";
            }
            continue;
        }
        std::string rep;
        if (kind == "disallow")
            rep = "\xEF\xBF\xBD";
        else
            want.toUTF8String(rep);
        out << std::hex << c << " " << kind << " ";
        for (unsigned char ch : rep) {
            char b[8];
            snprintf(b, 8, "\\x%02X", ch);
            out << b;
        }
        out << "\n";
        counts[s]++;
    }
    std::cerr << std::dec << "mapped " << counts[1] << " ignored " << counts[7] << " disallowed "
              << counts[3] << " valid " << counts[2] << " impossible " << impossible
              << " new-unassigned " << unassigned_new << "\n";
}
