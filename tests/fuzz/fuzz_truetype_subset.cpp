// The font cut for a PDF: any tables and any glyphs asked for give nothing,
// or a font file whose directory lists its tables in order inside the
// file, whose checksum holds, and in which every glyph asked for has the
// bytes it had, at the place its location table gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/truetype_subset.h"

namespace {

uint32_t u32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

uint16_t u16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 |
                                 static_cast<uint8_t>(b[at + 1]));
}

// The bytes of glyph `g` by a location table, empty when it points outside.
std::string_view glyph(std::string_view glyf, std::string_view loca, bool long_offsets, size_t g) {
    size_t start = long_offsets ? u32(loca, 4 * g) : 2u * u16(loca, 2 * g);
    size_t end = long_offsets ? u32(loca, 4 * g + 4) : 2u * u16(loca, 2 * g + 2);
    if (start > end || end > glyf.size()) return {};
    return glyf.substr(start, end - start);
}

// A piece of the input: two bytes of length, then that many bytes.
std::string piece(std::string_view& in) {
    if (in.size() < 2) return std::string(in);
    size_t n = std::min<size_t>(u16(in, 0), in.size() - 2);
    std::string out(in.substr(2, n));
    in.remove_prefix(2 + n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.empty()) return 0;
    std::vector<uint16_t> used;
    size_t wanted = static_cast<uint8_t>(in[0]) % 16;
    in.remove_prefix(1);
    for (; wanted > 0 && in.size() >= 2; --wanted, in.remove_prefix(2))
        used.push_back(u16(in, 0));
    using platform::font_tag;
    std::vector<platform::FontTable> tables = {{font_tag("head"), piece(in)},
                                               {font_tag("maxp"), piece(in)},
                                               {font_tag("loca"), piece(in)},
                                               {font_tag("glyf"), std::string(in)}};
    std::string font = platform::truetype_subset(tables, used);
    if (font.empty()) return 0;

    // The directory, and each table inside the file.
    if (font.size() < 12 || font.size() % 4 != 0) abort();
    const size_t count = u16(font, 4);
    if (count != tables.size() || 12 + 16 * count > font.size()) abort();
    std::string_view head, loca, glyf;
    uint32_t last_tag = 0, sum = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = 12 + 16 * i;
        uint32_t tag = u32(font, entry);
        size_t offset = u32(font, entry + 8), length = u32(font, entry + 12);
        if (tag <= last_tag || offset + length > font.size()) abort();
        last_tag = tag;
        std::string_view table = std::string_view(font).substr(offset, length);
        if (tag == font_tag("head")) head = table;
        if (tag == font_tag("loca")) loca = table;
        if (tag == font_tag("glyf")) glyf = table;
    }
    for (size_t at = 0; at < font.size(); at += 4)
        sum += u32(font, at);
    if (sum != 0xB1B0AFBA || head.size() < 54 || u16(head, 50) != 1) abort();

    const std::string& old_head = tables[0].bytes;
    const size_t glyphs = u16(tables[1].bytes, 4);
    const bool old_long = u16(old_head, 50) != 0;
    if (loca.size() != 4 * (glyphs + 1) || u32(loca, 4 * glyphs) != glyf.size()) abort();
    for (size_t g = 0; g < glyphs; ++g) {
        if (u32(loca, 4 * g) > u32(loca, 4 * g + 4)) abort();
    }
    for (uint16_t g : used) {
        if (g >= glyphs) continue;
        std::string_view before = glyph(tables[3].bytes, tables[2].bytes, old_long, g);
        std::string_view after = glyph(glyf, loca, true, g);
        if (after.substr(0, before.size()) != before || after.size() != (before.size() + 3) / 4 * 4)
            abort();
    }
    return 0;
}
