// A TrueType font cut down to the glyphs a document uses, for embedding in
// a PDF. The glyphs keep their numbers and the ones not used are left
// empty, so every other table of the font stays valid as it is: only glyf
// and loca are rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/truetype_font.h"

namespace platform {

// A font file of `tables` (head, maxp, loca and glyf among them; the others
// are copied as they are) in which only glyph 0, the glyphs of `used` and
// the parts of the composite ones among them keep their outlines. Empty
// when the tables hold no TrueType glyphs to cut.
std::string truetype_subset(const std::vector<FontTable>& tables,
                            const std::vector<uint16_t>& used);

// A font file of `tables` as they are, in the order of their tags, with
// its checksums; a head table among them gets the file's.
std::string truetype_file(std::vector<FontTable> tables);

}  // namespace platform
