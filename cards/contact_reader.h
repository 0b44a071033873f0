// The contacts of an address-book file read as its bytes arrive: the text
// encoding found from its first bytes (a byte-order mark, or UTF-16 told by
// its zero bytes), then vCards, LDIF or CSV by what the text starts with. What is
// held between chunks is one contact, so an import's memory follows the
// largest contact, not the file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/contact.h"
#include "cards/csv.h"
#include "cards/ldif.h"
#include "cards/vcard.h"

enum class TextEncoding {
    kUndecided,
    kBytes,  // UTF-8, or a single-byte set the values are read in
    kUtf16LittleEndian,
    kUtf16BigEndian,
};
enum class ContactFormat { kUndecided, kVcard, kLdif, kCsv };

struct ContactReader {
    std::string head;  // the first bytes, until the encoding is known
    TextEncoding encoding = TextEncoding::kUndecided;
    std::string utf16_rest;  // an odd byte or a lone first surrogate between chunks
    ContactFormat format = ContactFormat::kUndecided;
    VcardStream vcards;
    LdifStream ldif;
    CsvStream csv;
    RecordTexts texts;  // of the last contact, its buffers used again for the next
};

// Reads the next chunk of the file (`end`: the file ends after it) and calls
// `take` with each contact it completes, the views `take`'s to change until
// it returns. False when the file is neither vCards, LDIF nor a CSV file whose
// first row names a known column; that is known once the first row is read.
bool read_contacts(ContactReader& reader, std::string_view chunk, bool end,
                   const std::function<void(RecordTexts&)>& take);
// Whether the format of the file is known yet: vCards, or CSV with its
// header row read.
bool format_known(const ContactReader& reader);
