// A card from a folder of cards, as the sync rewrites it: any bytes
// rewritten without a crash; a card the import reads gives, rewritten with
// another name and number, a card that still holds one contact.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/card_writer.h"
#include "export/contact_import.h"
#include "export/vcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string card(reinterpret_cast<const char*>(data), size);
    CategoryTable categories;
    categories.names[1] = "Family          ";
    RecordTable table;
    allocate_record_table(table, 2);
    std::vector<Contact> contacts = read_vcards(card);
    Record before;
    if (contacts.size() == 1) {
        std::vector<std::string> report;
        add_contacts(table, categories, {record_texts(contacts.front())}, "card", report);
        if (table.last == 0) before = table.records[0];
    }
    Record after = before;
    set_field(after.fields[kName], "Doe, Jane");
    set_field(after.fields[kPhone1], "555-1234");
    set_field(after.fields[kNotes1], "jane@example.com");
    after.category = 1;
    std::string rewritten = rewritten_card(card, after, categories).bytes;
    if (contacts.size() == 1 && read_vcards(rewritten).size() != 1) abort();
    return 0;
}
