#include "platform/truetype_subset.h"

#include <algorithm>

namespace platform {
namespace {

// Where the values the cut reads and writes sit in their tables.
constexpr size_t kHeadChecksumAdjustment = 8;
constexpr size_t kHeadIndexToLocFormat = 50;
constexpr size_t kHeadSize = 54;
constexpr size_t kMaxpNumGlyphs = 4;
constexpr size_t kGlyphHeader = 10;  // contour count and bounding box
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

// The flags of a composite glyph's component that say how long it is.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHasScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHasXYScale = 0x0040;
constexpr uint16_t kHasTwoByTwo = 0x0080;

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
}

void set32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
}

// The sum of a table's bytes as big-endian 32-bit words, the last one
// padded with zeros.
uint32_t checksum(std::string_view b) {
    uint32_t sum = 0;
    for (size_t at = 0; at < b.size(); at += 4) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i)
            word = word << 8 | (at + i < b.size() ? static_cast<uint8_t>(b[at + i]) : 0);
        sum += word;
    }
    return sum;
}

const std::string* table(const std::vector<FontTable>& tables, std::string_view tag) {
    for (const auto& t : tables) {
        if (t.tag == font_tag(tag)) return &t.bytes;
    }
    return nullptr;
}

struct Glyphs {
    std::string_view glyf;
    std::vector<uint32_t> starts;  // one more than there are glyphs
    // A glyph's bytes; empty when the location table points outside glyf.
    std::string_view of(size_t glyph) const {
        uint32_t start = starts[glyph], end = starts[glyph + 1];
        if (start > end || end > glyf.size()) return {};
        return glyf.substr(start, end - start);
    }
};

// The glyphs a composite glyph is made of; none for a simple one. A
// component cut short ends the list.
std::vector<uint16_t> components(std::string_view glyph) {
    std::vector<uint16_t> parts;
    if (glyph.size() < kGlyphHeader || static_cast<int16_t>(font_u16(glyph, 0)) >= 0) return parts;
    size_t at = kGlyphHeader;
    for (uint16_t flags = kMoreComponents; flags & kMoreComponents;) {
        if (at + 4 > glyph.size()) break;
        flags = font_u16(glyph, at);
        parts.push_back(font_u16(glyph, at + 2));
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHasScale)
            at += 2;
        else if (flags & kHasXYScale)
            at += 4;
        else if (flags & kHasTwoByTwo)
            at += 8;
    }
    return parts;
}

}  // namespace

std::string truetype_file(std::vector<FontTable> tables) {
    // The head table's checksum, and the file's, count its adjustment as 0.
    bool has_head = false;
    for (auto& t : tables) {
        if (t.tag != font_tag("head") || t.bytes.size() < kHeadChecksumAdjustment + 4) continue;
        set32(t.bytes, kHeadChecksumAdjustment, 0);
        has_head = true;
    }
    std::sort(tables.begin(), tables.end(),
              [](const FontTable& a, const FontTable& b) { return a.tag < b.tag; });
    const auto count = static_cast<uint16_t>(tables.size());
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    std::string out;
    put32(out, 0x00010000);  // TrueType outlines
    put16(out, count);
    put16(out, static_cast<uint16_t>(power * 16));
    put16(out, log2);
    put16(out, static_cast<uint16_t>(count * 16 - power * 16));
    size_t offset = out.size() + tables.size() * 16;
    size_t head_at = std::string::npos;
    for (const auto& t : tables) {
        put32(out, t.tag);
        put32(out, checksum(t.bytes));
        put32(out, static_cast<uint32_t>(offset));
        put32(out, static_cast<uint32_t>(t.bytes.size()));
        if (t.tag == font_tag("head") && has_head && head_at == std::string::npos) head_at = offset;
        offset += (t.bytes.size() + 3) / 4 * 4;
    }
    for (const auto& t : tables) {
        out += t.bytes;
        out.resize((out.size() + 3) / 4 * 4, '\0');
    }
    if (head_at != std::string::npos)
        set32(out, head_at + kHeadChecksumAdjustment, kChecksumMagic - checksum(out));
    return out;
}

std::string truetype_subset(const std::vector<FontTable>& tables,
                            const std::vector<uint16_t>& used) {
    const std::string* head = table(tables, "head");
    const std::string* maxp = table(tables, "maxp");
    const std::string* loca = table(tables, "loca");
    const std::string* glyf = table(tables, "glyf");
    if (!head || !maxp || !loca || !glyf || head->size() < kHeadSize ||
        maxp->size() < kMaxpNumGlyphs + 2)
        return {};
    const size_t count = font_u16(*maxp, kMaxpNumGlyphs);
    const bool long_offsets = font_u16(*head, kHeadIndexToLocFormat) != 0;
    if (loca->size() < (count + 1) * (long_offsets ? 4 : 2)) return {};
    Glyphs glyphs{*glyf, {}};
    glyphs.starts.reserve(count + 1);
    for (size_t g = 0; g <= count; ++g)
        glyphs.starts.push_back(long_offsets ? font_u32(*loca, 4 * g)
                                             : 2u * font_u16(*loca, 2 * g));

    std::vector<bool> kept(count, false);
    std::vector<uint16_t> waiting(used);
    waiting.push_back(0);  // .notdef, drawn for any glyph a font lacks
    while (!waiting.empty()) {
        uint16_t g = waiting.back();
        waiting.pop_back();
        if (g >= count || kept[g]) continue;
        kept[g] = true;
        for (uint16_t part : components(glyphs.of(g)))
            waiting.push_back(part);
    }

    FontTable new_glyf{font_tag("glyf"), {}};
    FontTable new_loca{font_tag("loca"), {}};
    new_loca.bytes.reserve((count + 1) * 4);
    for (size_t g = 0; g < count; ++g) {
        put32(new_loca.bytes, static_cast<uint32_t>(new_glyf.bytes.size()));
        if (!kept[g]) continue;
        new_glyf.bytes += glyphs.of(g);
        new_glyf.bytes.resize((new_glyf.bytes.size() + 3) / 4 * 4, '\0');
    }
    put32(new_loca.bytes, static_cast<uint32_t>(new_glyf.bytes.size()));

    std::vector<FontTable> out;
    for (const auto& t : tables) {
        if (t.tag == new_glyf.tag || t.tag == new_loca.tag) continue;
        out.push_back(t);
        if (t.tag == font_tag("head")) {
            std::string& h = out.back().bytes;
            h[kHeadIndexToLocFormat] = 0;
            h[kHeadIndexToLocFormat + 1] = 1;
        }
    }
    out.push_back(std::move(new_glyf));
    out.push_back(std::move(new_loca));
    return truetype_file(std::move(out));
}

}  // namespace platform
