#include <string>

#include "platform/dial_command.h"
#include "platform/spooler.h"

namespace platform::dial_command {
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
    return "telbinder: COM" + std::to_string(port) + " (" + std::string(kPrefix) +
           std::string(command) + ") did not dial: " + std::string(reason) +
           spooler::complaint(said) + "\n";
}

}  // namespace platform::dial_command
