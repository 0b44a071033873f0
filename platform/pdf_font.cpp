#include "platform/pdf_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr char kFontVariable[] = "TELBINDER_PDF_FONT";
constexpr char kFamily[] = "DejaVu Sans Mono";
constexpr char kPackage[] = "fonts-dejavu-core";
// DejaVu Sans Mono draws every code page 437 character. Each system puts
// it in a folder of its own inside a fonts folder; a user's own copy may be
// right in one.
constexpr char kFontFile[] = "DejaVuSansMono.ttf";
constexpr std::string_view kFontFolders[] = {
    "/truetype/dejavu",         // Debian, Ubuntu: fonts-dejavu-core
    "/dejavu-sans-mono-fonts",  // Fedora, RHEL: dejavu-sans-mono-fonts
    "/TTF",                     // Arch, Void: ttf-dejavu, dejavu-fonts-ttf
    "/dejavu",                  // Alpine, Gentoo, the BSDs: font-dejavu, dejavu
    "/truetype",                // openSUSE, Nix: dejavu-fonts
    "",                         // right in the fonts folder
};
constexpr size_t kLargestFont = 64 << 20;
// What a PDF's TrueType font program needs: the glyphs, their metrics and
// their hinting.
constexpr std::string_view kEmbeddedTables[] = {"head", "hhea", "maxp", "OS/2", "hmtx",
                                                "loca", "glyf", "cvt ", "fpgm", "prep"};

// The fonts folders fontconfig looks in too: the user's (XDG_DATA_HOME,
// and the older ~/.fonts), then the system's data folders (XDG_DATA_DIRS).
// A folder that is not an absolute path is passed over, as the XDG base
// directories have it.
std::vector<std::string> fonts_folders() {
    std::vector<std::string> folders;
    auto add = [&](std::string_view base, std::string_view below) {
        while (base.size() > 1 && base.ends_with('/'))
            base.remove_suffix(1);
        if (base.starts_with('/')) folders.push_back(std::string(base).append(below));
    };
    const std::string home = home_folder();
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home)
        add(data_home, "/fonts");
    else
        add(home, "/.local/share/fonts");
    add(home, "/.fonts");
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = std::min(dirs.find(':', start), dirs.size());
        add(dirs.substr(start, end - start), "/fonts");
        start = end + 1;
    }
    return folders;
}

// The font file to use; empty, with the reason, when there is none.
std::string font_file(std::string& why) {
    if (const char* named = std::getenv(kFontVariable); named && *named) return named;
    for (const std::string& folder : fonts_folders()) {
        for (std::string_view below : kFontFolders) {
            std::string path = folder + std::string(below) + "/" + kFontFile;
            struct stat st;
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
        }
    }
    why = std::string("there is no monospaced TrueType font such as ") + kFamily + " (package " +
          kPackage + ")";
    return {};
}

// The bytes of the font file; empty, with the reason, when it cannot be
// read.
std::string read_font_file(const std::string& path, std::string& why) {
    // Not blocked by a FIFO named in its place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        why = "it cannot be read";
    else if (!S_ISREG(st.st_mode))
        why = "it is not a file";
    else if (st.st_size > static_cast<off_t>(kLargestFont))
        why = "it is too large to be a font";
    std::string bytes;
    if (why.empty()) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t used = 0;
        while (used < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) why = "it cannot be read";
            if (n <= 0) break;
            used += static_cast<size_t>(n);
        }
        bytes.resize(used);  // a file cut short meanwhile is read as it is now
    }
    if (fd >= 0) ::close(fd);
    return why.empty() ? bytes : std::string();
}

// A PostScript name as a PDF name may hold it.
std::string pdf_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            out += c;
    }
    return out.empty() ? "Monospaced" : out;
}

bool read_font(std::string_view file, PdfFont& font, std::string& why) {
    const std::optional<FontFace> face = font_face(file);
    if (!face || !face->fixed_pitch) {
        why = "it is no monospaced TrueType font";
        return false;
    }
    for (std::string_view tag : kEmbeddedTables) {
        if (std::string_view bytes = font_table(file, tag); !bytes.empty())
            font.tables.push_back({font_tag(tag), std::string(bytes)});
    }
    if (truetype_subset(font.tables, {}).empty()) {
        why = "it holds no TrueType glyphs";
        return false;
    }
    const std::optional<CharacterMap> map = unicode_map(file);
    if (!map) {
        why = "it has no Unicode character map";
        return false;
    }
    for (int byte = 0; byte < 256; ++byte)
        font.glyphs[byte] = glyph_of(*map, cp437_to_unicode(static_cast<uint8_t>(byte)));
    const double em = face->units_per_em;
    auto thousandths = [em](long v) { return static_cast<int>(std::lround(v * 1000.0 / em)); };
    const int advance = advance_of(file, font.glyphs['M']);
    font.width = thousandths(advance);
    if (font.glyphs['M'] >= face->glyph_count || font.width <= 0) {
        why = "its glyphs cannot be read";
        return false;
    }
    // The PDF gives all its characters one width.
    for (uint16_t glyph : font.glyphs) {
        if (advance_of(file, glyph) != advance) {
            why = "it is no monospaced TrueType font";
            return false;
        }
    }
    font.ascent = thousandths(face->ascender);
    font.descent = thousandths(face->descender);
    for (size_t i = 0; i < font.box.size(); ++i)
        font.box[i] = thousandths(face->box[i]);
    font.cap_height = face->cap_height ? thousandths(*face->cap_height) : font.ascent;
    font.name = pdf_name(face->postscript_name);
    return true;
}

}  // namespace

std::optional<PdfFont> load_pdf_font(std::string& why) {
    why.clear();
    PdfFont font;
    font.file = font_file(why);
    if (font.file.empty()) return std::nullopt;
    const std::string file = read_font_file(font.file, why);
    if (!why.empty() || !read_font(file, font, why)) {
        why = "the font " + font.file + " cannot be used: " + why;
        return std::nullopt;
    }
    return font;
}

}  // namespace platform
