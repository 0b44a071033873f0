// CARDX.LBL: any bytes read without a crash into at most 21 layouts; what is
// written then is lines of 88 characters with every value in two, and reads
// back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "print/label_layouts.h"

namespace {

std::string read_back(const std::string& bytes) {
    LabelLayoutTable table;
    parse_label_layouts(bytes, table);
    if (table.last >= kLabelLayouts) abort();
    return label_layouts_bytes(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string first = read_back(std::string(reinterpret_cast<const char*>(data), size));
    if (first.size() % (kLabelLineWidth + 2) != 0) abort();
    for (size_t at = 0; at < first.size(); at += kLabelLineWidth + 2) {
        if (first.compare(at + kLabelLineWidth, 2, "\r\n") != 0) abort();
    }
    if (read_back(first) != first) abort();
    return 0;
}
