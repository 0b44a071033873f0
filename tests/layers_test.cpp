// The layers of the program, as its #include lines draw them: which folder
// may build on which. A file that includes against the table fails here with
// its name and line, and so does a circle of includes between units (a
// header and its source file) inside a folder. What a ground header includes
// counts for every file that includes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string_view folder;
    std::vector<std::string_view> may_include;  // besides itself and the ground
};

// From the top down. core/ wires the subsystems together; each subsystem
// builds on the screen toolkit in ui/ and on platform/, the subsystems that
// work on the records also on data/. The command-line conversions build on
// the sync and the card formats, the sync on the card formats; none of the
// three draws on the screen. platform/ stands on nothing.
const Layer kLayers[] = {
    {"core",
     {"convert", "sync", "cards", "data", "print", "dial", "export", "help", "ui", "platform"}},
    {"convert", {"sync", "cards", "data", "platform"}},
    {"sync", {"cards", "data", "platform"}},
    {"cards", {"data", "platform"}},
    {"print", {"data", "ui", "platform"}},
    {"dial", {"data", "ui", "platform"}},
    {"export", {"data", "ui", "platform"}},
    {"help", {"ui", "platform"}},
    {"data", {"ui", "platform"}},
    {"ui", {"platform"}},
    {"platform", {}},
};

// Headers every folder above platform/ may use: the application state, the
// text helpers and the failure messages. A folder that includes one also
// builds on what it includes.
const std::string_view kGround[] = {
    "core/app_state.h",
    "core/text.h",
    "core/failure_messages.h",
};

// Includes against the table that are meant, each with its reason.
struct Exception {
    std::string_view file;
    std::string_view included;
    std::string_view reason;
};
const std::vector<Exception> kExceptions = {
    {"data/record_editor.cpp", "core/main_screen.h",
     "the record editor edits in place in the main screen's DETAILS pane and keeps its list in "
     "step"},
    {"data/record_editor.cpp", "core/selection.h",
     "an edited record's selection flag is recomputed from the category switches"},
    {"data/categories_screen.cpp", "core/selection.h",
     "switching a category on or off recomputes the selection of every record"},
};

// Folders a ground header shows to folders that include it, though they may
// not include them themselves: meant, each with its reason.
struct SeenThrough {
    std::string_view ground;
    std::string_view folder;                  // what the ground header shows
    std::vector<std::string_view> seen_from;  // the folders it shows it to
    std::string_view reason;
};
const std::vector<SeenThrough> kSeenThrough = {
    {"core/app_state.h",
     "print",
     {"data", "dial", "export", "help"},
     "the one application state holds the print job, the envelope and the label layouts by value, "
     "so a folder that uses the state sees their types; these folders use only their own members "
     "of it"},
    {"core/app_state.h",
     "data",
     {"help"},
     "the one application state holds the records, the categories and the settings by value; the "
     "help viewer and the About box use only the message lines, the last key, the title and the "
     "help's first line shown"},
};

bool is_ground(std::string_view header) {
    return std::find(std::begin(kGround), std::end(kGround), header) != std::end(kGround);
}

const Layer* layer_of(std::string_view folder) {
    for (const auto& layer : kLayers) {
        if (layer.folder == folder) return &layer;
    }
    return nullptr;
}

std::string_view folder_of(std::string_view path) {
    return path.substr(0, path.find('/'));
}

// The quoted headers each file includes, by the file's name.
using IncludeMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// Whether a file in `from` sees `folder` through the ground header `ground`
// by an exception.
bool seen_through(std::string_view ground, std::string_view folder, std::string_view from) {
    return std::any_of(kSeenThrough.begin(), kSeenThrough.end(), [&](const SeenThrough& s) {
        return s.ground == ground && s.folder == folder &&
               std::find(s.seen_from.begin(), s.seen_from.end(), from) != s.seen_from.end();
    });
}

// Why `file` may not include `included` itself, the ground aside, or nothing
// when it may.
std::optional<std::string> wrong_way_direct(std::string_view file, std::string_view included) {
    std::string_view from = folder_of(file), to = folder_of(included);
    const Layer* layer = layer_of(from);
    if (!layer || !layer_of(to) || from == to) return std::nullopt;
    const auto& allowed = layer->may_include;
    if (std::find(allowed.begin(), allowed.end(), to) != allowed.end()) return std::nullopt;
    for (const auto& e : kExceptions) {
        if (e.file == file && e.included == included) return std::nullopt;
    }
    return std::string(from) + "/ may not include " + std::string(to) + "/";
}

// Why `file` may not build on what the ground header `ground` includes, or
// nothing when it may; a ground header it includes in turn counts too.
std::optional<std::string> wrong_way_through(std::string_view file, std::string_view ground,
                                             const IncludeMap& includes,
                                             std::set<std::string_view>& seen) {
    if (!seen.insert(ground).second) return std::nullopt;
    auto it = includes.find(ground);
    if (it == includes.end()) return std::nullopt;
    for (const std::string& header : it->second) {
        if (is_ground(header)) {
            if (auto why = wrong_way_through(file, header, includes, seen)) return why;
            continue;
        }
        if (seen_through(ground, folder_of(header), folder_of(file))) continue;
        if (auto why = wrong_way_direct(file, header))
            return *why + " (" + std::string(ground) + " includes " + header + ")";
    }
    return std::nullopt;
}

// Why `file` may not include `included`, or nothing when it may.
std::optional<std::string> wrong_way(std::string_view file, std::string_view included,
                                     const IncludeMap& includes) {
    if (folder_of(file) == "platform" || !is_ground(included))
        return wrong_way_direct(file, included);
    std::set<std::string_view> seen;
    return wrong_way_through(file, included, includes, seen);
}

struct Include {
    std::string file;  // relative to the source folder, e.g. "ui/screen.cpp"
    int line;
    std::string included;
};

IncludeMap include_map(const std::vector<Include>& includes) {
    IncludeMap map;
    for (const auto& i : includes)
        map[i.file].push_back(i.included);
    return map;
}

// The quoted #include lines of every source file of the product.
std::vector<Include> product_includes() {
    const fs::path root = TELBINDER_SOURCE_DIR;
    std::vector<Include> includes;
    for (const auto& layer : kLayers) {
        for (const auto& entry : fs::directory_iterator(root / layer.folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            for (int line = 1; std::getline(in, text); ++line) {
                size_t at = text.find_first_not_of(" \t");
                if (at == std::string::npos || text.compare(at, 1, "#") != 0) continue;
                at = text.find_first_not_of(" \t", at + 1);
                if (at == std::string::npos || text.compare(at, 7, "include") != 0) continue;
                size_t open = text.find('"', at);
                size_t close = open == std::string::npos ? open : text.find('"', open + 1);
                if (close == std::string::npos) continue;  // <system> headers
                includes.push_back({file, line, text.substr(open + 1, close - open - 1)});
            }
        }
    }
    return includes;
}

std::string unit_of(std::string_view path) {
    return std::string(path.substr(0, path.rfind('.')));
}

// A circle in the graph of units, as "a -> b -> a", or empty.
std::string find_circle(const std::map<std::string, std::set<std::string>>& uses) {
    enum class Mark { kNew, kOnPath, kDone };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::string circle;
    auto visit = [&](auto& self, const std::string& unit) -> bool {
        marks[unit] = Mark::kOnPath;
        path.push_back(unit);
        if (auto it = uses.find(unit); it != uses.end()) {
            for (const auto& next : it->second) {
                Mark mark = marks.count(next) ? marks[next] : Mark::kNew;
                if (mark == Mark::kOnPath) {
                    auto start = std::find(path.begin(), path.end(), next);
                    for (auto p = start; p != path.end(); ++p)
                        circle += *p + " -> ";
                    circle += next;
                    return true;
                }
                if (mark == Mark::kNew && self(self, next)) return true;
            }
        }
        path.pop_back();
        marks[unit] = Mark::kDone;
        return false;
    };
    for (const auto& [unit, _] : uses) {
        if (!marks.count(unit) && visit(visit, unit)) return circle;
    }
    return {};
}

TEST(Layers, TheRuleOfTheTable) {
    // Ground headers as the cases see them: the application state shows
    // print/ and, through the text helpers, data/.
    const IncludeMap ground = {
        {"core/app_state.h", {"core/text.h", "print/print_state.h", "ui/ui_state.h"}},
        {"core/text.h", {"data/records.h"}},
        {"core/failure_messages.h", {}},
    };
    struct Case {
        std::string_view file, included;
        bool allowed;
    };
    const Case cases[] = {
        {"core/dispatch.cpp", "print/print_command.h", true},
        {"print/lists.cpp", "ui/screen.h", true},
        {"print/lists.cpp", "print/print_job.h", true},
        {"cards/csv.cpp", "data/records.h", true},
        {"ui/screen.cpp", "core/dispatch.h", false},
        {"data/record_editor.cpp", "core/startup.h", false},
        {"data/record_editor.cpp", "core/main_screen.h", true},
        {"data/find.cpp", "core/main_screen.h", false},
        {"ui/screen.cpp", "print/print_job.h", false},
        {"print/lists.cpp", "cards/csv.h", false},
        {"platform/files.cpp", "core/text.h", false},
        {"platform/files.cpp", "ui/screen.h", false},
        // What a ground header includes, and what the ground headers it
        // includes do, counts for the file.
        {"ui/screen.cpp", "core/failure_messages.h", true},
        {"print/lists.cpp", "core/app_state.h", true},
        {"ui/screen.cpp", "core/app_state.h", false},
        {"ui/screen.cpp", "core/text.h", false},
        {"help/about.cpp", "core/text.h", false},
        // print/ is seen through the application state by exception, data/
        // only through it, not through the text helpers.
        {"dial/dialer.cpp", "core/app_state.h", true},
        {"data/find.cpp", "core/app_state.h", true},
        {"help/about.cpp", "core/app_state.h", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!wrong_way(c.file, c.included, ground), c.allowed) << c.file << " " << c.included;
    }
}

TEST(Layers, EveryIncludeFollowsTheTable) {
    const auto includes = product_includes();
    ASSERT_GT(includes.size(), 100u) << "the source files were not found";
    const IncludeMap map = include_map(includes);
    for (const auto& i : includes) {
        if (auto why = wrong_way(i.file, i.included, map))
            ADD_FAILURE() << i.file << ":" << i.line << ": includes " << i.included << ": " << *why;
    }
    // An exception whose include has gone goes too.
    for (const auto& e : kExceptions) {
        EXPECT_FALSE(e.reason.empty()) << e.file;
        bool used = std::any_of(includes.begin(), includes.end(), [&](const Include& i) {
            return i.file == e.file && i.included == e.included;
        });
        EXPECT_TRUE(used) << e.file << " no longer includes " << e.included;
    }
    // So does a folder seen through a ground header that no longer shows it,
    // or by a folder that no longer includes the header or needs the exception.
    for (const auto& s : kSeenThrough) {
        EXPECT_FALSE(s.reason.empty()) << s.ground;
        const auto& shown = map.find(s.ground)->second;
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const std::string& h) { return folder_of(h) == s.folder; }))
            << s.ground << " no longer includes a header of " << s.folder << "/";
        for (auto from : s.seen_from) {
            EXPECT_TRUE(wrong_way_direct(std::string(from) + "/", std::string(s.folder) + "/"))
                << from << "/ may include " << s.folder << "/ without the exception";
            EXPECT_TRUE(std::any_of(includes.begin(), includes.end(),
                                    [&](const Include& i) {
                                        return folder_of(i.file) == from && i.included == s.ground;
                                    }))
                << "no file of " << from << "/ includes " << s.ground;
        }
    }
}

TEST(Layers, TheTableHasNoCircle) {
    std::map<std::string, std::set<std::string>> uses;
    for (const auto& layer : kLayers) {
        for (auto below : layer.may_include)
            uses[std::string(layer.folder)].insert(std::string(below));
    }
    EXPECT_EQ(find_circle(uses), "");
}

TEST(Layers, NoCircleOfUnits) {
    std::map<std::string, std::set<std::string>> uses;
    for (const auto& i : product_includes()) {
        // The ground lies beneath every unit, whatever it holds the state of.
        if (is_ground(i.included)) continue;
        std::string from = unit_of(i.file), to = unit_of(i.included);
        if (from != to) uses[from].insert(to);
    }
    EXPECT_EQ(find_circle(uses), "");
}

}  // namespace
