#include "platform/linux/SystemCrashReportSource.h"

#include <elf.h>
#include <fmt/format.h>
#include <link.h>
#include <systemd/sd-journal.h>

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/JsonValue.h"

namespace quorvane {
namespace {

using Json = nlohmann::json;

// The message id of systemd-coredump's "process dumped core" entries.
constexpr std::string_view kCoredumpMessageId = "fc2e22bc6ee647b6b90729ab34a250b1";
constexpr std::string_view kArchitecturePrefix = "ELF object binary architecture: ";
constexpr std::string_view kStackTracePrefix = "Stack trace of thread ";
constexpr std::size_t kKeptFrames = 128;

std::string_view trimmedReportText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto feed = text.find('\n');
        lines.push_back(text.substr(0, feed));
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    }
    return lines;
}

// "#3  0x000055d0c6c5a1b9 main (/usr/bin/quorvane + 0x11b9)": the symbol ("n/a" when unknown), the
// module and the offset in it.
struct Frame {
    std::optional<std::string> symbol;
    std::optional<std::string> module;
    std::optional<std::uint64_t> offset;
};

std::optional<Frame> parseFrame(std::string_view line) {
    line = trimmedReportText(line);
    if (!line.starts_with('#')) return std::nullopt;
    auto space = line.find(' ');
    if (space == std::string_view::npos) return Frame{};
    line = trimmedReportText(line.substr(space));
    space = line.find(' ');  // past the address
    std::string_view rest =
        space == std::string_view::npos ? std::string_view() : trimmedReportText(line.substr(space));
    Frame frame;
    const auto open = rest.rfind(" (");
    if (rest.ends_with(')') && open != std::string_view::npos) {
        const std::string_view inside = rest.substr(open + 2, rest.size() - open - 3);
        const auto plus = inside.rfind(" + 0x");
        frame.module = std::string(plus == std::string_view::npos ? inside : inside.substr(0, plus));
        if (plus != std::string_view::npos) {
            const std::string digits(inside.substr(plus + 5));
            char* end = nullptr;
            const auto value = std::strtoull(digits.c_str(), &end, 16);
            if (!digits.empty() && end != nullptr && *end == '\0') frame.offset = value;
        }
        rest = rest.substr(0, open);
    }
    if (!rest.empty() && rest != "n/a") frame.symbol = std::string(rest);
    return frame;
}

// Only the first thread of the message is used: systemd-coredump lists the crashed thread first. Of a
// deep stack (a stack overflow lists tens of thousands of frames) only the first `kKeptFrames` are kept:
// the summary quotes fewer, and the rest costs time without telling more.
Json crashedThread(const std::vector<std::string_view>& lines, Json& images) {
    Json frames = Json::array();
    auto line = lines.begin();
    while (line != lines.end() && !line->starts_with(kStackTracePrefix)) ++line;
    if (line == lines.end()) return Json::array();
    std::unordered_map<std::string, std::size_t> imageIndex;
    for (++line; line != lines.end() && frames.size() < kKeptFrames; ++line) {
        const auto frame = parseFrame(*line);
        if (!frame) break;
        Json entry = Json::object();
        if (frame->symbol) entry["symbol"] = *frame->symbol;
        if (frame->offset) entry["imageOffset"] = *frame->offset;
        if (frame->module) {
            const auto [known, added] = imageIndex.try_emplace(*frame->module, images.size());
            if (added) images.push_back(Json{{"name", *frame->module}});
            entry["imageIndex"] = known->second;
        }
        frames.push_back(std::move(entry));
    }
    return Json::array({Json{{"triggered", true}, {"frames", std::move(frames)}}});
}

std::string hexadecimal(const unsigned char* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += fmt::format("{:02x}", bytes[i]);
    return text;
}

int findBuildId(struct dl_phdr_info* info, std::size_t, void* data) {
    auto& found = *static_cast<std::string*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE) continue;
        const auto* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        const unsigned char* end = note + header.p_memsz;
        while (note + sizeof(ElfW(Nhdr)) <= end) {
            const auto* nhdr = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const unsigned char* name = note + sizeof(ElfW(Nhdr));
            const unsigned char* desc = name + ((nhdr->n_namesz + 3) & ~3u);
            if (desc + nhdr->n_descsz > end) break;
            if (nhdr->n_type == NT_GNU_BUILD_ID && nhdr->n_namesz == 4 &&
                std::string_view(reinterpret_cast<const char*>(name), 4) == std::string_view("GNU\0", 4)) {
                found = hexadecimal(desc, nhdr->n_descsz);
                return 1;
            }
            note = desc + ((nhdr->n_descsz + 3) & ~3u);
        }
    }
    return 1;  // the first object is the program itself
}

// The value of one field of the current entry; none when it is absent. `tooLarge` is set when the
// value holds more than `maximumSize` bytes.
std::optional<std::string> fieldValue(sd_journal* journal, std::string_view field, std::size_t maximumSize,
                                      bool& tooLarge) {
    const void* data = nullptr;
    std::size_t length = 0;
    const std::string name(field);
    if (sd_journal_get_data(journal, name.c_str(), &data, &length) < 0) return std::nullopt;
    const std::string_view entry(static_cast<const char*>(data), length);
    const std::string_view value = entry.substr(std::min(entry.size(), name.size() + 1));
    if (value.size() > maximumSize) {
        tooLarge = true;
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

std::optional<std::string> coredumpReport(const CoredumpFields& fields, const CrashReportIdentity& identity) {
    if (!fields.message || identity.buildId.empty() ||
        fields.message->find("build-id " + identity.buildId) == std::string::npos)
        return std::nullopt;
    const auto lines = linesOf(*fields.message);

    Json header = {{"bug_type", "309"}, {"app_version", identity.version}, {"build_version", identity.build}};
    Json body = Json::object();
    for (const auto line : lines)
        if (line.starts_with(kArchitecturePrefix))
            body["cpuType"] = trimmedReportText(line.substr(kArchitecturePrefix.size()));
    if (fields.signalName) body["exception"] = {{"type", *fields.signalName}};
    Json images = Json::array();
    body["threads"] = crashedThread(lines, images);
    body["usedImages"] = std::move(images);
    body["faultingThread"] = 0;

    constexpr auto replace = Json::error_handler_t::replace;
    return header.dump(-1, ' ', false, replace) + "\n" + body.dump(-1, ' ', false, replace);
}

std::string currentExecutableBuildId() {
    std::string found;
    dl_iterate_phdr(findBuildId, &found);
    return found;
}

SystemCrashReportSource::SystemCrashReportSource(std::filesystem::path executable,
                                                 CrashReportIdentity identity)
    : executable_(std::move(executable)), identity_(std::move(identity)) {}

SystemCrashReportSource::~SystemCrashReportSource() {
    if (journal_ != nullptr) sd_journal_close(journal_);
}

bool SystemCrashReportSource::open() {
    if (journal_ != nullptr) return true;
    if (sd_journal_open(&journal_, SD_JOURNAL_LOCAL_ONLY) < 0) {
        journal_ = nullptr;
        return false;
    }
    return true;
}

std::vector<CrashReportCandidate> SystemCrashReportSource::candidates(WallTime after) {
    // A fresh view of the journal for every scan: files rotate and new entries arrive.
    if (journal_ != nullptr) sd_journal_close(std::exchange(journal_, nullptr));
    std::vector<CrashReportCandidate> found;
    if (executable_.empty() || !open()) return found;
    const std::string messageMatch = "MESSAGE_ID=" + std::string(kCoredumpMessageId);
    const std::string executableMatch = "COREDUMP_EXE=" + executable_.string();
    if (sd_journal_add_match(journal_, messageMatch.data(), messageMatch.size()) < 0 ||
        sd_journal_add_match(journal_, executableMatch.data(), executableMatch.size()) < 0 ||
        sd_journal_seek_tail(journal_) < 0)
        return found;
    while (sd_journal_previous(journal_) > 0) {
        std::uint64_t microseconds = 0;
        if (sd_journal_get_realtime_usec(journal_, &microseconds) < 0) continue;
        const WallTime date{static_cast<double>(microseconds) / 1e6 - WallTime::unixOffsetSeconds};
        if (!(date > after)) break;  // newest first: the rest are older still
        char* cursor = nullptr;
        if (sd_journal_get_cursor(journal_, &cursor) < 0) continue;
        found.push_back({cursor, date});
        std::free(cursor);
    }
    return found;
}

std::optional<std::string> SystemCrashReportSource::read(const CrashReportCandidate& candidate,
                                                         std::size_t maximumSize) {
    if (!open()) return std::nullopt;
    // Larger fields are not decompressed whole. The threshold counts the "NAME=" prefix too: any field cut
    // at it still holds more than the limit.
    sd_journal_set_data_threshold(journal_, maximumSize + 64);
    if (sd_journal_seek_cursor(journal_, candidate.id.c_str()) < 0 || sd_journal_next(journal_) <= 0 ||
        sd_journal_test_cursor(journal_, candidate.id.c_str()) <= 0)
        return std::nullopt;
    bool tooLarge = false;
    CoredumpFields fields;
    fields.signalName = fieldValue(journal_, "COREDUMP_SIGNAL_NAME", maximumSize, tooLarge);
    fields.message = fieldValue(journal_, "MESSAGE", maximumSize, tooLarge);
    if (tooLarge) return std::nullopt;
    auto report = coredumpReport(fields, identity_);
    if (report && report->size() > maximumSize) return std::nullopt;
    return report;
}

}  // namespace quorvane
