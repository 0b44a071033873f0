#include "tests/harness.h"

std::string record_line(const std::string& name, int category, const std::string& phone1) {
    std::string sep(1, '\x14');
    return "$" + sep + name + sep + sep + sep + sep + sep + sep + sep + phone1 + sep + sep + sep +
           sep + sep + sep + std::to_string(category) + sep + std::string(7, '\x14') + "\r\n";
}

std::vector<std::string> numbered_records(int count, const std::string& prefix) {
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i)
        records.push_back(record_line(prefix + std::to_string(i)));
    return records;
}

std::string data_file(const std::vector<std::string>& category_names,
                      const std::vector<std::string>& records) {
    std::string out = "V2.52\r\n";
    for (size_t c = 0; c < 16; ++c) {
        std::string name = c < category_names.size() ? category_names[c] : "";
        name.resize(16, ' ');
        out += "@" + name + "\r\n";
    }
    for (const auto& r : records)
        out += r;
    return out;
}
