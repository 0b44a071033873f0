#include "cards/import_report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "platform/cp437.h"

namespace {

constexpr char kProgram[] = "telbinder: ";

void append_hex(std::string& out, unsigned value) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", value);
    out += text;
}

}  // namespace

std::string visible_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        platform::Utf8Char c = platform::decode_utf8(text, i);
        char32_t cp = c.code_point;
        if (!c.valid) {
            append_hex(out, static_cast<unsigned char>(text[i]));
        } else if (cp < 0x20) {
            out += '^';
            out += static_cast<char>('@' + cp);
        } else if (cp == 0x7F) {
            out += "^?";
        } else if (cp >= 0x80 && cp < 0xA0) {
            append_hex(out, static_cast<unsigned>(cp));
        } else {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

void write_report_line(std::ostream& err, std::string_view text) {
    err << kProgram << visible_text(text) << '\n';
}

void report_contact(ImportReport& report, const std::string& who, const std::vector<Loss>& losses) {
    if (report.verbose || report.told < kToldContacts) {
        ++report.told;
        std::string text = who + ":";
        size_t shown = report.verbose ? losses.size() : std::min(losses.size(), kToldLosses);
        for (size_t k = 0; k < shown; ++k)
            text += (k == 0 ? " " : "; ") + losses[k].text;
        if (shown < losses.size())
            text += "; and " + with_thousands(static_cast<long>(losses.size() - shown)) + " more";
        report.line(text);
        return;
    }
    std::unordered_map<std::string, bool> counted;  // a kind counts once a contact
    for (const auto& loss : losses) {
        if (!counted.emplace(loss.kind, true).second) continue;
        auto [at, added] = report.untold_place.emplace(loss.kind, report.untold.size());
        if (added) report.untold.emplace_back(loss.kind, 0);
        ++report.untold[at->second].second;
    }
}

void finish_report(ImportReport& report) {
    for (const auto& [kind, count] : report.untold)
        report.line(kind + ": " + with_thousands(count) +
                    (count == 1 ? " more contact" : " more contacts"));
    report.untold.clear();
    report.untold_place.clear();
}

std::string with_thousands(long number) {
    std::string digits = std::to_string(number);
    std::string out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0 && digits[k - 1] != '-') out += ',';
        out += digits[k];
    }
    return out;
}
