#include "platform/queue_options.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kQueueCommands[] = {"lp", "lpr"};
constexpr int kTextPitch = 10;  // what CUPS's text filter prints at unless told

// The envelopes print queues know by name (PWG 5101.1), short edge first
// as a printer feeds them; another size goes by its measures.
struct NamedPaper {
    int width, height;  // points
    std::string_view name;
};
constexpr NamedPaper kNamedPapers[] = {
    {297, 684, "na_number-10_4.125x9.5in"},
    {261, 468, "na_personal_3.625x6.5in"},
};

// Inches of a length in points: "5.25", "7.5".
std::string inches(int points) {
    std::string out = std::to_string(points / 72);
    int rest = (points % 72) * 10000 / 72;
    if (rest == 0) return out;
    std::string digits = std::to_string(rest);
    digits.insert(0, 4 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return out + "." + digits;
}

std::string media(const PrinterJob& job) {
    int shorter = std::min(job.paper_width, job.paper_height);
    int longer = std::max(job.paper_width, job.paper_height);
    for (const auto& paper : kNamedPapers) {
        if (paper.width == shorter && paper.height == longer) return std::string(paper.name);
    }
    return "Custom." + inches(shorter) + "x" + inches(longer) + "in";
}

}  // namespace

std::string with_queue_options(std::string_view command, const PrinterJob& job, bool pdf) {
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::string(command);
    size_t end = std::min(command.find_first_of(" \t", start), command.size());
    std::string_view program = command.substr(start, end - start);
    if (size_t slash = program.rfind('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    if (std::find(std::begin(kQueueCommands), std::end(kQueueCommands), program) ==
        std::end(kQueueCommands))
        return std::string(command);
    std::string options;
    if (pdf && job.kind == PrinterJobKind::kEnvelope) options += " -o media=" + media(job);
    if (!pdf && job.pitch != kTextPitch) options += " -o cpi=" + std::to_string(job.pitch);
    std::string out(command);
    out.insert(end, options);
    return out;
}

}  // namespace platform
