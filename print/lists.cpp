/*
 * Turns records into printed lines for three lists and a single-record printout. print_list sets
 * the job's kind and page, asks for a title unless this run follows a preview, has prepare_printer
 * open the output, and then sends an entry for each record whose selection is 0. Lines go out
 * through emit_line, which counts them in the job; start_of_page and check_page_end use that count
 * to place headers and end pages. print_one shares the line builders but does no paging.
 */
#include "print/lists.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "print/print_job.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

enum class ListType { kPhoneList, kAddressList, kCompleteList };

constexpr size_t kTitleWidth = 37;
// The pieces may take 33 characters because "etc." can still follow them: 33 + 4 is the title
// width of 37.
constexpr size_t kTitlePiecesLimit = 33;
constexpr int kEntryReserve = 12;
const std::string kRule(67, '_');
const std::string kGap = "   ";
const std::string kBlankField(kFieldWidth, ' ');

PrintJob& job() {
    return app.print_job;
}

std::string_view field(const Record& r, int f) {
    return field_text(r.fields[f]);
}

// Greater than 32 spaces: the first character that is not a space is above
// the space character.
bool non_blank(std::string_view text) {
    size_t at = text.find_first_not_of(' ');
    // Without the cast, characters above 127 would be negative where char is signed, and text
    // starting with one would count as blank.
    return at != std::string_view::npos && static_cast<unsigned char>(text[at]) > ' ';
}

// Emits left + the gap + right, composed in one buffer kept for the run so
// that a long list allocates nothing per line.
void emit_joined(std::string_view left, std::string_view right) {
    static std::string line;
    line.clear();
    line.append(left).append(kGap).append(right);
    emit_line(line);
}

// The Name followed by dots up to its 32nd character, one space after its
// last character above the space.
std::string dotted_name(std::string_view name) {
    std::string dotted(name);
    // In a 32-character field "Ann" gives first_dot 4: index 3 stays a space and 4 to 31 become
    // dots. A blank name keeps first_dot at 1, so it prints as one space and 31 dots.
    size_t first_dot = 1;
    for (size_t i = dotted.size(); i > 0; --i) {
        if (static_cast<unsigned char>(dotted[i - 1]) > ' ') {
            first_dot = i + 1;
            break;
        }
    }
    for (size_t i = first_dot; i < dotted.size(); ++i)
        dotted[i] = '.';
    return dotted;
}

std::string right_justified(std::string_view phone) {
    std::string text = trim_right(phone);
    // The subtraction is unsigned, so the trimmed phone must not be longer than kFieldWidth. A
    // phone of 8 characters gets kFieldWidth - 8 spaces in front.
    return std::string(kFieldWidth - text.size(), ' ') + text;
}

// Lines 1 to 6 of a Complete List entry; Print One has the phones
// right-justified.
void emit_complete_lines(const Record& r, bool phones_right) {
    auto emit_with_phone = [&](int left, int f) {
        if (phones_right)
            emit_joined(field(r, left), right_justified(field(r, f)));
        else
            emit_joined(field(r, left), field(r, f));
    };
    // Each pair is printed when either half has text, so a phone without a name still shows and a
    // pair blank on both sides takes up no line.
    if (non_blank(field(r, kName)) || non_blank(field(r, kPhone1))) emit_with_phone(kName, kPhone1);
    if (non_blank(field(r, kAddress)) || non_blank(field(r, kPhone2)))
        emit_with_phone(kAddress, kPhone2);
    if (non_blank(field(r, kCityStateZip)) || non_blank(field(r, kNotes1)))
        emit_joined(field(r, kCityStateZip), field(r, kNotes1));
    for (int f = kNotes1 + 1; f <= kNotes4; ++f) {
        if (non_blank(field(r, f))) emit_joined(kBlankField, field(r, f));
    }
}

// A blank record adds nothing to the Phone List, but in the other two lists its rule is still
// printed.
void emit_entry(ListType type, const Record& r) {
    switch (type) {
        case ListType::kPhoneList:
            if (non_blank(field(r, kName)) || non_blank(field(r, kPhone1)))
                emit_line(dotted_name(field(r, kName)) + ".. " + std::string(field(r, kPhone1)));
            break;
        case ListType::kAddressList:
            if (non_blank(field(r, kName)) || non_blank(field(r, kPhone1)))
                emit_joined(field(r, kName), field(r, kPhone1));
            if (non_blank(field(r, kAddress)) || non_blank(field(r, kPhone2)))
                emit_joined(field(r, kAddress), field(r, kPhone2));
            if (non_blank(field(r, kCityStateZip))) emit_line(field(r, kCityStateZip));
            emit_line(kRule);
            break;
        default:
            emit_complete_lines(r, false);
            emit_line(kRule);
            break;
    }
}

std::string today() {
    platform::DateTime t = platform::local_time();
    char text[16];
    // The remainders hold the month and day to two digits and the year to four, so the date takes
    // 10 characters and its terminator fits the buffer.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
    return text;
}

void list_header() {
    // The title is padded to 37 characters; with 20 spaces and a date of 10 the line is 67 wide,
    // the same as the rule below it.
    emit_line(job().listing_title + std::string(20, ' ') + today());
    emit_line(kRule);
}

// The categories of the selected records, most records first, as long as
// they fit.
std::string proposed_title() {
    std::array<int, kCategoryCount> counts{};
    for (int p = 0; p <= app.table.last; ++p) {
        const Record& r = app.table.records[p];
        // The range check keeps an out-of-range category from indexing outside counts.
        if (r.selection == 0 && r.category >= 0 && r.category < kCategoryCount)
            ++counts[r.category];
    }
    std::string pieces;
    for (;;) {
        // Here 0 means that no category is left, so category 0 is never proposed. The strict
        // comparison gives a tie to the lower number, and clearing a count once it is used makes
        // the loop end.
        int best = 0;
        for (int c = 1; c < kCategoryCount; ++c) {
            if (counts[c] > 0 && (best == 0 || counts[c] > counts[best])) best = c;
        }
        if (best == 0) {
            return pieces.empty() ? std::string() : pieces.substr(0, pieces.size() - 2);
        }
        std::string piece = trim_right(app.categories.names[best]) + ", ";
        counts[best] = 0;
        // With 30 characters collected, a piece of 7 would make 37, over the limit of 33, so the
        // title ends in "etc." instead. If the very first piece is too long the title is empty.
        // "General Listing" is used only here, when the names do not fit.
        if (pieces.size() + piece.size() > kTitlePiecesLimit) {
            std::string title = pieces.empty() ? std::string() : pieces + "etc.";
            return app.view_all == 1 ? "General Listing" : title;
        }
        pieces += piece;
    }
}

// The title prompt; false when the user left it with Esc.
bool ask_for_title() {
    ui::show_hint_line("Use the TITLE SHOWN ABOVE or TYPE A NEW ONE and press ENTER",
                       ui::HintStyle::kAllBright);
    app.messages.lines[0] = "Title for Listing" + std::string(kTitleWidth, ' ');
    ui::show_message_box(0, 0, ui::kBrightWhite, ui::kCyan, ui::kShadowed);
    ui::set_colour(ui::kBlack, ui::kCyan);
    app.field_editor.buffer = job().listing_title;
    ui::edit_field(1, static_cast<int>(kTitleWidth), 1);
    // The box is closed before the key is tested, so that it goes away on Esc as well.
    ui::close_message_box();
    if (app.last_key == keys::kEsc) return false;
    job().listing_title = pad(app.field_editor.buffer, kTitleWidth);
    return true;
}

// The lists' paper, as the settings have it.
PageSetup list_page() {
    const Settings& settings = app.settings;
    PageSetup page;
    // Negative settings count as 0, so later line and margin counts start from valid numbers.
    page.top_margin = std::max(0, settings.top_margin);
    page.left_margin = std::max(0, settings.left_margin);
    page.length = std::max(0, settings.page_length);
    page.single_sheet = settings.single_sheet;
    return page;
}

PrintOutcome print_list(ListType type) {
    const RecordTable& t = app.table;
    // Kind and page come before prepare_printer, which uses them to choose the port and to give
    // the printer its page length.
    job().kind = PrintKind::kList;
    job().page = list_page();
    if (!job().print_after_preview) {
        ui::set_colour(ui::kMagenta, ui::kBlue);
        ui::clear_screen();
        // The printout after a preview skips this block and so keeps the title typed the first
        // time.
        job().listing_title = pad(proposed_title(), kTitleWidth);
        if (!ask_for_title()) return PrintOutcome::kCancelled;
    }
    if (prepare_printer() == PrintOutcome::kCancelled) return PrintOutcome::kCancelled;
    for (int at = 0; at <= t.last; ++at) {
        const Record& r = t.records[at];
        if (r.selection != 0) continue;
        // Asked only once a selected record is at hand, so a page that would hold no entry gets no
        // header.
        if (start_of_page()) list_header();
        emit_entry(type, r);
        // False covers both Esc while printing and Esc at the next-sheet prompt; the job then
        // stops without a last page number.
        if (!check_page_end(kEntryReserve, true)) return PrintOutcome::kCancelled;
    }
    end_last_page();
    return job_outcome();
}

}  // namespace

PrintOutcome print_phone_list() {
    return print_list(ListType::kPhoneList);
}

PrintOutcome print_address_list() {
    return print_list(ListType::kAddressList);
}

PrintOutcome print_complete_list() {
    return print_list(ListType::kCompleteList);
}

PrintOutcome print_one() {
    job().kind = PrintKind::kList;
    job().page = list_page();
    if (prepare_printer() == PrintOutcome::kCancelled) return PrintOutcome::kCancelled;
    // The first line of a page gets no left margin. This filler takes that place, so the lines of
    // the record are all indented alike.
    emit_line(kFillerLine);
    // A negative current index falls back to record 0; the record's selection is not looked at.
    emit_complete_lines(app.table.records[std::max(app.table.current, 0)], true);
    emit_line(kFillerLine);
    return job_outcome();
}
