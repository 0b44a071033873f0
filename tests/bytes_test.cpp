// Every fast byte routine gives what its plain twin gives: for each byte
// value at each place of texts of 0 to 80 bytes, and for random texts of the
// bytes the routine looks for, at every alignment. Each text ends where a
// block of its own ends, so a look past its end shows under AddressSanitizer.
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kLongest = 80;
constexpr size_t kAlignments = 16;

// Blocks of every length up to kLongest at every alignment, the text at the
// end of each.
struct Blocks {
    std::vector<std::unique_ptr<char[]>> blocks;  // new char[] is aligned to 16
    Blocks() {
        for (size_t length = 0; length <= kLongest; ++length) {
            for (size_t alignment = 0; alignment < kAlignments; ++alignment)
                blocks.push_back(std::make_unique<char[]>(alignment + length));
        }
    }
    char* text(size_t length, size_t alignment) {
        return blocks[length * kAlignments + alignment].get() + alignment;
    }
};

std::string shown(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : text) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
        out += ' ';
    }
    return out;
}

// A routine and its twin on one text: empty when they agree, else what each gave.
using Check = std::function<std::string(char* text, size_t length)>;

struct Routine {
    const char* name;
    std::string backgrounds;  // texts of one byte, each byte value put at each place in turn
    std::string alphabet;     // most bytes of the random texts
    Check check;
};

// Empty when the two agree; `what` and `detail` say what they were asked.
std::string differ(size_t fast, size_t plain, std::string_view what = "", size_t detail = 0) {
    if (fast == plain) return {};
    std::string asked = what.empty() ? "" : std::string(what) + std::to_string(detail) + ": ";
    return asked + "fast " + std::to_string(fast) + ", plain " + std::to_string(plain);
}

// The first text on which the routine and its twin disagree, and how.
std::string first_disagreement(const Routine& routine) {
    static Blocks blocks;
    auto run = [&](std::string_view bytes, size_t alignment) {
        char* text = blocks.text(bytes.size(), alignment);
        std::copy(bytes.begin(), bytes.end(), text);
        std::string found = routine.check(text, bytes.size());
        if (found.empty()) return found;
        return "text " + shown(bytes) + "at alignment " + std::to_string(alignment) + ": " + found;
    };
    for (char background : routine.backgrounds) {
        for (size_t length = 0; length <= kLongest; ++length) {
            std::string text(length, background);
            if (auto found = run(text, length % kAlignments); !found.empty()) return found;
            for (size_t at = 0; at < length; ++at) {
                for (int b = 0; b < 256; ++b) {
                    text[at] = static_cast<char>(b);
                    if (auto found = run(text, (at + b) % kAlignments); !found.empty())
                        return found;
                }
                text[at] = background;
            }
        }
    }
    std::mt19937 random(35);
    for (size_t length = 0; length <= kLongest; ++length) {
        for (size_t alignment = 0; alignment < kAlignments; ++alignment) {
            for (int sample = 0; sample < 8; ++sample) {
                std::string text(length, ' ');
                for (char& c : text) {
                    c = random() % 4 == 0 ? static_cast<char>(random())
                                          : routine.alphabet[random() % routine.alphabet.size()];
                }
                if (auto found = run(text, alignment); !found.empty()) return found;
            }
        }
    }
    return {};
}

// A scan and its twin from several places in a text of `length` bytes:
// `both(at)` gives what each found.
std::string from_each_start(size_t length,
                            const std::function<std::pair<size_t, size_t>(size_t)>& both) {
    for (size_t at : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{17}, length}) {
        if (at > length) continue;
        auto [fast, plain] = both(at);
        if (std::string found = differ(fast, plain, "from ", at); !found.empty()) return found;
    }
    return {};
}

// A text of 32 bytes as the array it is, where it lies.
const std::array<char, 32>& as_array(char* text) {
    std::array<char, 32> bytes;
    std::copy_n(text, 32, bytes.begin());
    return *new (text) std::array<char, 32>(bytes);
}

const std::string kAroundPrintable(
    "\x00\x1F\x20\x7E\x7F\x80\xA0\xFF"
    "a",
    9);

const Routine kRoutines[] = {
    {"is_ascii", "a", std::string("a\x7F\x80\xFF", 4),
     [](char* text, size_t length) {
         std::string_view t(text, length);
         return differ(platform::is_ascii(t), platform::plain::is_ascii(t));
     }},
    {"is_printable_ascii", " ~", kAroundPrintable,
     [](char* text, size_t length) {
         std::string_view t(text, length);
         return differ(platform::is_printable_ascii(t), platform::plain::is_printable_ascii(t));
     }},
    {"is_printable_ascii of 32 bytes", " ~", kAroundPrintable,
     [](char* text, size_t length) {
         if (length != 32) return std::string();
         return differ(platform::is_printable_ascii(as_array(text)),
                       platform::plain::is_printable_ascii({text, length}));
     }},
    {"printable_ascii_end", " ~", kAroundPrintable,
     [](char* text, size_t length) {
         std::string_view t(text, length);
         return from_each_start(length, [&](size_t at) {
             return std::pair(platform::printable_ascii_end(t, at),
                              platform::plain::printable_ascii_end(t, at));
         });
     }},
    {"line_end", "x", "\r\n\x8D\x8A\x0C\x0Bx",
     [](char* text, size_t length) {
         return from_each_start(length, [&](size_t at) {
             return std::pair<size_t, size_t>(
                 platform::line_end(text + at, text + length) - text,
                 platform::plain::line_end(text + at, text + length) - text);
         });
     }},
    {"line_separators", "\x14x", "\x14\x14\r\n\x94x",
     [](char* text, size_t length) {
         for (int most : {0, 3, 15}) {
             const char* fast[15];
             const char* plain[15];
             int fast_count = -1, plain_count = -1;
             const char* fast_end =
                 platform::line_separators(text, text + length, '\x14', fast, most, fast_count);
             const char* plain_end = platform::plain::line_separators(text, text + length, '\x14',
                                                                      plain, most, plain_count);
             std::string found = differ(fast_end - text, plain_end - text, "end, at most ", most);
             if (found.empty()) found = differ(fast_count, plain_count, "count, at most ", most);
             for (int k = 0; found.empty() && k < fast_count; ++k)
                 found = differ(fast[k] - text, plain[k] - text, "separator ", k);
             if (!found.empty()) return found;
         }
         return std::string();
     }},
    {"find_first_of_four", "x", ",\"\r\n;x\xAC",
     [](char* text, size_t length) {
         std::string_view t(text, length);
         std::string found = from_each_start(length, [&](size_t at) {
             return std::pair(platform::find_first_of_four(t, at, ',', '"', '\r', '\n'),
                              platform::plain::find_first_of_four(t, at, ',', '"', '\r', '\n'));
         });
         if (!found.empty()) return found;
         return from_each_start(length, [&](size_t at) {  // the same byte more than once
             return std::pair(platform::find_first_of_four(t, at, ';', ';', ';', '"'),
                              platform::plain::find_first_of_four(t, at, ';', ';', ';', '"'));
         });
     }},
    {"unpadded_length", " x", std::string(" \x00\xA0x", 4),
     [](char* text, size_t length) {
         if (length != 32) return std::string();
         const std::array<char, 32>& array = as_array(text);
         return differ(platform::unpadded_length(array), platform::plain::unpadded_length(array));
     }},
    {"copy_padded", "x", " x\xFF",
     [](char* text, size_t length) {
         for (size_t part : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{31}, size_t{32},
                             size_t{33}, length}) {
             if (part > length) continue;
             std::array<char, 32> fast, plain;
             fast.fill('\x01');
             plain.fill('\x02');
             platform::copy_padded(fast, {text, part}, length);
             platform::plain::copy_padded(plain, {text, part}, length);
             if (fast != plain)
                 return "first " + std::to_string(part) + ": fast " +
                        shown({fast.data(), fast.size()}) + ", plain " +
                        shown({plain.data(), plain.size()});
         }
         return std::string();
     }},
    {"holds_byte_below_0e", "x\x0E", std::string("\x00\x0D\x0E\x0A\x8D\xFFx", 7),
     [](char* text, size_t length) {
         std::string_view t(text, length);
         return differ(platform::holds_byte_below_0e(t), platform::plain::holds_byte_below_0e(t));
     }},
    {"holds_one_of_three", "x", "\\,;x\xAC\xBB",
     [](char* text, size_t length) {
         // The first `part` bytes, with the rest readable.
         for (size_t part : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, length}) {
             if (part > length) continue;
             std::string_view t(text, part);
             std::string found = differ(
                 platform::holds_one_of_three(t, length, '\\', ',', ';'),
                 platform::plain::holds_one_of_three(t, length, '\\', ',', ';'), "first ", part);
             if (!found.empty()) return found;
         }
         return std::string();
     }},
    {"upper_case_ascii", "a", "az`{AZ@[\xE1\xFA",
     [](char* text, size_t length) {
         std::string fast(text, length), plain(text, length);
         platform::upper_case_ascii(fast.data(), length);
         platform::plain::upper_case_ascii(plain.data(), length);
         return fast == plain ? std::string() : "fast " + shown(fast) + ", plain " + shown(plain);
     }},
    {"put_hex", "\x0F\xF0", "\x09\x0A\x90\xA0\xFF",
     [](char* text, size_t length) {
         // The value is the text's first eight bytes.
         if (length < 8) return std::string();
         uint64_t value;
         std::memcpy(&value, text, sizeof value);
         char fast[16], plain[16];
         platform::put_hex(fast, value);
         platform::plain::put_hex(plain, value);
         return std::string_view(fast, 16) == std::string_view(plain, 16)
                    ? std::string()
                    : "fast " + std::string(fast, 16) + ", plain " + std::string(plain, 16);
     }},
    {"fnv1a_spaces", "\x00\xFF", "\x20\x3F\x40\xDF",
     [](char* text, size_t length) {
         // The hash is the text's first eight bytes; every count is tried.
         if (length != 8) return std::string();
         uint64_t hash;
         std::memcpy(&hash, text, sizeof hash);
         for (size_t count = 0; count <= platform::kMostSpaces; ++count) {
             std::string found =
                 differ(platform::fnv1a_spaces(hash, count),
                        platform::plain::fnv1a_spaces(hash, count), "count ", count);
             if (!found.empty()) return found;
         }
         return std::string();
     }},
};

TEST(Bytes, EachFastRoutineGivesWhatItsPlainTwinGives) {
    for (const Routine& routine : kRoutines)
        EXPECT_EQ(first_disagreement(routine), "") << routine.name;
}

// The hash is FNV-1a as published: PH.SYN and the exported UIDs hold its figures.
TEST(Bytes, TheHashIsFnv1a) {
    EXPECT_EQ(platform::fnv1a(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(platform::fnv1a("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(platform::fnv1a("foobar"), 0x85944171f73967e8ULL);
}

// A flat index finds every value added with a hash, in the order added,
// through growth and through hashes that share slots, as a list of all
// that were added finds them.
TEST(Bytes, AFlatIndexFindsEveryValueOfAHashInTheOrderAdded) {
    for (size_t reserved : {size_t{0}, size_t{1000}}) {
        platform::FlatIndex index;
        platform::reserve_flat_index(index, reserved);
        std::vector<uint64_t> added;  // the hash of each value
        std::mt19937_64 random(35);
        for (int value = 0; value < 1000; ++value) {
            // Few hashes, many values each; some differ only in their high bits.
            uint64_t hash = random() % 40;
            if (hash % 3 == 0) hash |= uint64_t{1} << 63;
            platform::add_to_flat_index(index, hash, value);
            added.push_back(hash);
        }
        EXPECT_LE(2 * index.used, index.slots.size());
        for (uint64_t hash = 0; hash < 40; ++hash) {
            for (uint64_t asked : {hash, hash | uint64_t{1} << 63}) {
                std::vector<int> expected, found;
                for (size_t v = 0; v < added.size(); ++v)
                    if (added[v] == asked) expected.push_back(static_cast<int>(v));
                int stopped = platform::find_in_flat_index(index, asked, [&](int v) {
                    found.push_back(v);
                    return false;
                });
                EXPECT_EQ(stopped, -1);
                EXPECT_EQ(found, expected) << "hash " << asked << ", reserved " << reserved;
                if (expected.size() >= 2) {  // the look-up stops at the value asked for
                    int second = platform::find_in_flat_index(
                        index, asked, [&](int v) { return v == expected[1]; });
                    EXPECT_EQ(second, expected[1]);
                }
            }
        }
    }
    platform::FlatIndex empty;
    EXPECT_EQ(platform::find_in_flat_index(empty, 7, [](int) { return true; }), -1);
}

}  // namespace
