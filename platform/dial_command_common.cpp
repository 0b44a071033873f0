#include <string>

#include "platform/dial_command.h"

namespace platform::dial_command {
namespace {

constexpr size_t kLinesShown = 5;

}  // namespace

std::vector<std::string> words(std::string_view command) {
    std::vector<std::string> out;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) out.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) out.push_back(std::move(word));
    return out;
}

std::string failure_report(int port, std::string_view command, std::string_view reason,
                           std::string_view said) {
    std::string report = "telbinder: COM" + std::to_string(port) + " (" + std::string(kPrefix) +
                         std::string(command) + ") did not dial: " + std::string(reason) + "\n";
    size_t lines = 0;
    for (size_t at = 0; at < said.size() && lines < kLinesShown; ++lines) {
        size_t end = said.find('\n', at);
        if (end == std::string_view::npos) end = said.size();
        std::string line(said.substr(at, end - at));
        for (char& c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
        report += "  " + line + "\n";
        at = end + 1;
    }
    return report;
}

}  // namespace platform::dial_command
