#include "sync/sync_state.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "core/text.h"
#include "data/data_file.h"
#include "platform/bytes.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kHeader = "TELBINDER SYNC 1";
constexpr std::string_view kFolderLine = "FOLDER ";
constexpr int kKeyItems = kFieldCount + 1;
// A folder whose path holds a line break goes on a line of its own kind,
// the path's backslashes and line breaks escaped; any other path is written
// as it is, as it always was, so that no old state file reads differently.
constexpr std::string_view kEscapedFolderLine = "ESCAPED FOLDER ";
constexpr std::pair<char, char> kFolderEscapes[] = {{'\\', '\\'}, {'\r', 'r'}, {'\n', 'n'}};

std::string escaped_folder(std::string_view path) {
    std::string out;
    for (char c : path) {
        auto escape = std::find_if(std::begin(kFolderEscapes), std::end(kFolderEscapes),
                                   [c](auto e) { return e.first == c; });
        if (escape != std::end(kFolderEscapes)) {
            out += '\\';
            out += escape->second;
        } else {
            out += c;
        }
    }
    return out;
}

// False for a backslash that starts no escape.
bool unescape_folder(std::string_view text, std::string& path) {
    path.clear();
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\\') {
            path += text[k];
            continue;
        }
        if (++k == text.size()) return false;
        auto escape = std::find_if(std::begin(kFolderEscapes), std::end(kFolderEscapes),
                                   [c = text[k]](auto e) { return e.second == c; });
        if (escape == std::end(kFolderEscapes)) return false;
        path += escape->first;
    }
    return true;
}

std::vector<std::string_view> items_of(std::string_view line) {
    std::vector<std::string_view> items;
    for (size_t sep; (sep = line.find(kFieldSeparator)) != std::string_view::npos;) {
        items.push_back(line.substr(0, sep));
        line.remove_prefix(sep + 1);
    }
    if (!line.empty()) items.push_back(line);  // text after the last separator: not an item
    return items;
}

bool parse_hash(std::string_view text, uint64_t& hash) {
    if (text.size() != 16) return false;
    hash = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        hash = hash * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

}  // namespace

void make_record_key(const Record& record, const CategoryTable& categories, std::string& key) {
    std::string_view category;
    if (record.category >= 1 && record.category < kCategoryCount)
        category = trim_view(categories.names[record.category]);
    size_t size = category.size() + kKeyItems;
    for (const Field& field : record.fields)
        size += trim_right_view(field_text(field)).size();
    key.clear();
    key.reserve(size);
    for (const Field& field : record.fields) {
        key += trim_right_view(field_text(field));
        key += kFieldSeparator;
    }
    key += category;
    key += kFieldSeparator;
}

std::string record_key(const Record& record, const CategoryTable& categories) {
    // Made in a buffer of its own size: a sync holds one for each record.
    std::string key;
    make_record_key(record, categories, key);
    return key;
}

uint64_t key_hash(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

std::string_view key_item(std::string_view key, int item) {
    for (int k = 0; k < item; ++k) {
        size_t sep = key.find(kFieldSeparator);
        if (sep == std::string_view::npos) return {};
        key.remove_prefix(sep + 1);
    }
    return key.substr(0, key.find(kFieldSeparator));
}

uint64_t card_hash(std::string_view bytes, uint64_t before) {
    return platform::fnv1a(bytes, before);
}

bool usable_card_file_name(std::string_view name) {
    return name.size() > kCardFileEnding.size() && name.ends_with(kCardFileEnding) &&
           !name.starts_with('.') && std::all_of(name.begin(), name.end(), [](char c) {
               return static_cast<unsigned char>(c) >= 0x20 && c != '/' && c != 0x7F;
           });
}

std::string sync_state_bytes(const SyncState& state) {
    std::string out;
    write_sync_state(state, [&](std::string_view chunk) { out += chunk; });
    return out;
}

void write_sync_state(const SyncState& state, const std::function<void(std::string_view)>& write,
                      const std::function<std::string(size_t)>& key_of) {
    write(kHeader);
    write("\r\n");
    if (state.folder.find_first_of("\r\n") == std::string::npos) {
        write(kFolderLine);
        write(state.folder);
    } else {
        write(kEscapedFolderLine);
        write(escaped_folder(state.folder));
    }
    write("\r\n");
    for (size_t k = 0; k < state.entries.size(); ++k) {
        const SyncEntry& e = state.entries[k];
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(e.card_hash));
        hash[16] = kFieldSeparator;
        write({hash, sizeof hash});
        write(e.file);
        write({&kFieldSeparator, 1});
        if (e.record.empty() && key_of)
            write(key_of(k));
        else
            write(e.record);
        write("\r\n");
    }
}

namespace {

// A line of a state file, the `number`th from 0, into the state: false
// when it is no line this program wrote there.
bool parse_line(std::string_view line, size_t number, SyncState& state, const KeepKey& keep_key) {
    if (number == 0) return line == kHeader;
    if (number == 1) {
        if (line.starts_with(kFolderLine)) {
            state.folder = std::string(line.substr(kFolderLine.size()));
            return true;
        }
        return line.starts_with(kEscapedFolderLine) &&
               unescape_folder(line.substr(kEscapedFolderLine.size()), state.folder);
    }
    if (line.empty()) return true;
    std::vector<std::string_view> items = items_of(line);
    SyncEntry entry;
    if (items.size() != 2 + kKeyItems || !parse_hash(items[0], entry.card_hash) ||
        !usable_card_file_name(items[1]))
        return false;
    entry.file = std::string(items[1]);
    // The key is the rest of the line: its items, each ended by a separator.
    std::string_view key = line.substr(static_cast<size_t>(items[2].data() - line.data()));
    if (!keep_key || keep_key(state.entries.size(), key)) entry.record = std::string(key);
    state.entries.push_back(std::move(entry));
    return true;
}

// Whether no two contacts name the same card.
bool cards_distinct(const SyncState& state) {
    std::vector<int> by_file(state.entries.size());
    for (size_t e = 0; e < by_file.size(); ++e)
        by_file[e] = static_cast<int>(e);
    auto file = [&](int e) -> const std::string& { return state.entries[e].file; };
    std::sort(by_file.begin(), by_file.end(), [&](int a, int b) { return file(a) < file(b); });
    return std::adjacent_find(by_file.begin(), by_file.end(),
                              [&](int a, int b) { return file(a) == file(b); }) == by_file.end();
}

}  // namespace

bool parse_sync_state(std::string_view bytes, SyncState& state) {
    state = SyncState{};
    state.entries.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
    LineReader reader{bytes};
    std::string_view line;
    size_t number = 0;
    while (reader.next(line))
        if (!parse_line(line, number++, state, {})) return false;
    return number >= 2 && cards_distinct(state);
}

bool read_sync_state(const std::string& name, SyncState& state, size_t& size, uint64_t& hash,
                     const KeepKey& keep_key) {
    state = SyncState{};
    size_t lines = 0;
    platform::read_file_in_pieces(name, [&](std::string_view chunk, bool) {
        lines += static_cast<size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
        return chunk.size();
    });
    state.entries.reserve(lines);
    size = 0;
    hash = kNoBytesHash;
    size_t number = 0;
    bool parsed = true;
    // Whole lines, as LineReader takes them (CR LF, CR or LF ends one). A
    // CR LF split between two chunks reads as a line end and an empty line,
    // which a state file's contacts skip.
    platform::read_file_in_pieces(name, [&](std::string_view chunk, bool at_end) -> size_t {
        size_t used = 0;
        while (used < chunk.size()) {
            std::string_view rest = chunk.substr(used);
            size_t eol = rest.find_first_of("\r\n");
            if (eol == std::string_view::npos) {
                if (!at_end) break;  // the rest of the line comes with the next chunk
                eol = rest.size();
            }
            size_t next = eol;
            if (next < rest.size())
                next +=
                    rest[next] == '\r' && next + 1 < rest.size() && rest[next + 1] == '\n' ? 2 : 1;
            if (!parse_line(rest.substr(0, eol), number++, state, keep_key)) {
                parsed = false;
                return platform::kStopReading;
            }
            used += next;
        }
        hash = card_hash(chunk.substr(0, used), hash);
        size += used;
        return used;
    });
    return parsed && number >= 2 && cards_distinct(state);
}
