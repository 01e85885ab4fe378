/*
 * Finds the newest crash report of this build written after the last acknowledgement, condenses it
 * to a few redacted lines and holds it as pending for subscribers and the feedback draft. refresh
 * takes the acknowledgement time from the defaults and leaves the blocking work to newestSummary,
 * on the pool or in place; finishRefresh takes a pool result back and compares its starting time
 * with the one stored by then. acknowledge moves that time on, so that later refreshes pass over
 * the report. The shared Refreshing record limits pool reads to one at a time and tells a late
 * result whether the center still exists.
 */
#include "app/CrashReportCenter.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "async/OnBackground.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "model/UnicodeText.h"
#include "platform/ApplicationFiles.h"
#include "platform/JsonValue.h"
#include "platform/UserDefaultsStoring.h"

namespace quorvane {
namespace {

using Json = nlohmann::json;

// Holds Unix seconds as a number; refresh treats a missing or non-numeric value as a first run.
constexpr std::string_view kAcknowledgedKey = "crashReportsAcknowledgedAt";
// Reports and the reason file are read only up to this size: a larger one is skipped, so that no file
// can exhaust memory at start-up.
constexpr std::size_t kMaximumReportSize = 8'000'000;
// Counts bytes, not characters, so the cut can split a character; utf8Replacing then turns the
// broken tail into U+FFFD.
constexpr std::size_t kReasonByteLimit = 300;
constexpr double kReasonWindowSeconds = 600;
constexpr std::size_t kSummaryCharacterLimit = 2400;
constexpr std::size_t kNoteCharacterLimit = 240;
constexpr std::size_t kNoteLimit = 2;
constexpr std::size_t kFrameLimit = 14;
constexpr std::string_view kDraftPrompt = "What were you doing when Quorvane quit? (optional)";

// Stored times and file times count from the Unix epoch, WallTime from its reference date;
// fromUnixSeconds is the inverse.
double unixSeconds(WallTime date) {
    return date.secondsSinceReferenceDate + WallTime::unixOffsetSeconds;
}

WallTime fromUnixSeconds(double seconds) {
    return WallTime{seconds - WallTime::unixOffsetSeconds};
}

// U8_NEXT moves `offset` past one sequence and makes `c` negative when that sequence is
// ill-formed. An empty text is valid.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t offset = 0; offset < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Copies well-formed sequences byte for byte and puts one U+FFFD in place of each ill-formed one,
// so the result can go into a summary as text.
std::string utf8Replacing(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::string decoded;
    for (std::int64_t offset = 0; offset < length;) {
        const std::int64_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) {
            decoded += "\uFFFD";
        } else {
            decoded.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    return decoded;
}

// The JSON object of `text`; none when it is not one.
std::optional<Json> jsonObject(std::string_view text) {
    // With exceptions turned off a syntax error yields a discarded value, which is not an object,
    // so malformed text ends as none too.
    Json value = Json::parse(text, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

// A member of the expected JSON type; any other type counts as absent.
const Json* member(const Json& object, std::string_view key) {
    // Array elements such as frames are passed in without a check of their type, so anything but
    // an object reads as having no members.
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integerMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    // An unsigned value above INT64_MAX is held at INT64_MAX; a plain cast would make it negative.
    if (value->is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), INT64_MAX));
    return value->get<std::int64_t>();
}

const Json& arrayMember(const Json& object, std::string_view key) {
    // The result is a reference, so the fallback for a missing array has to outlive the call.
    static const Json empty = Json::array();
    const Json* value = member(object, key);
    return value != nullptr && value->is_array() ? *value : empty;
}

// The split of a report into its header line and its body; none without a line feed.
std::optional<std::pair<std::string_view, std::string_view>> headerAndBody(std::string_view report) {
    const auto feed = report.find('\n');
    if (feed == std::string_view::npos) return std::nullopt;
    return std::pair{report.substr(0, feed), report.substr(feed + 1)};
}

// A report without "bundleID" is accepted, but one without a version or build is not, because an
// empty optional never equals a string.
bool belongsToBuild(std::string_view report, const CrashReportBuild& build) {
    const auto parts = headerAndBody(report);
    if (!parts) return false;
    const auto header = jsonObject(parts->first);
    if (!header) return false;
    const auto bundle = stringMember(*header, "bundleID");
    return (!bundle || *bundle == build.bundleIdentifier) &&
           stringMember(*header, "app_version") == build.version &&
           stringMember(*header, "build_version") == build.build;
}

// Gives for example "Quorvane 2.1 (45)", then the system and processor, each with its own
// separator so that an absent one leaves no gap. The build number appears only next to a version.
std::string identityLine(const Json& header, const Json& body) {
    const auto version = stringMember(header, "app_version");
    std::string line = "Quorvane ";
    if (version && !version->empty()) {
        line += *version;
        if (const auto build = stringMember(header, "build_version"); build && !build->empty())
            line += " (" + *build + ")";
    } else {
        line += "unknown";
    }
    if (const auto os = stringMember(header, "os_version")) line += " \u00B7 " + *os;
    if (const auto cpu = stringMember(body, "cpuType")) line += " \u00B7 " + *cpu;
    return line;
}

void addNotes(const Json& body, std::vector<std::string>& lines) {
    const Json* notes = member(body, "asi");
    if (notes == nullptr || !notes->is_object()) return;
    std::size_t added = 0;
    for (const auto& [key, value] : notes->items()) {
        // One element that is not a string rules out the whole entry, which also keeps
        // get<std::string> below from throwing.
        if (!value.is_array() || !std::ranges::all_of(value, [](const Json& s) { return s.is_string(); }))
            continue;
        for (const auto& note : value) {
            // The count runs on across entries: the first two notes see 0 and 1, and a third sees
            // 2 and ends the search.
            if (added++ == kNoteLimit) return;
            lines.push_back("Note: " + characterPrefix(note.get<std::string>(), kNoteCharacterLimit));
        }
    }
}

std::string imageName(const Json& images, const Json& frame) {
    const auto index = integerMember(frame, "imageIndex");
    // The sign is tested before the cast, so a negative index cannot turn into a large unsigned
    // one; any index outside the list gives "?".
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= images.size()) return "?";
    return stringMember(images[static_cast<std::size_t>(*index)], "name").value_or("?");
}

void addCrashedThread(const Json& body, std::vector<std::string>& lines) {
    const Json& images = arrayMember(body, "usedImages");
    const Json& threads = arrayMember(body, "threads");
    std::int64_t index = 0;
    if (const auto faulting = integerMember(body, "faultingThread")) {
        // A thread named by the report but not found there drops the section, rather than showing
        // the frames of another thread.
        if (*faulting < 0) return;
        index = *faulting;
    } else {
        // Without "faultingThread" the first thread whose "triggered" is true is taken, and
        // failing that thread 0.
        const auto triggered = std::ranges::find_if(threads, [](const Json& thread) {
            const Json* flag = member(thread, "triggered");
            return flag != nullptr && flag->is_boolean() && flag->get<bool>();
        });
        index = triggered == threads.end() ? 0 : triggered - threads.begin();
    }
    // Also stops index 0 when the report lists no threads.
    if (static_cast<std::uint64_t>(index) >= threads.size()) return;
    const Json* frames = member(threads[static_cast<std::size_t>(index)], "frames");
    if (frames == nullptr || !frames->is_array()) return;
    lines.emplace_back("Crashed thread:");
    for (std::size_t n = 0; n < frames->size() && n < kFrameLimit; ++n) {
        const Json& frame = (*frames)[n];
        const std::string image = imageName(images, frame);
        // With a symbol the offset is decimal and counts from the symbol, as in "0 app main + 12";
        // without one it is hexadecimal and counts from the image, so 31 gives "1 app + 0x1f".
        if (const auto symbol = stringMember(frame, "symbol")) {
            lines.push_back(fmt::format("{} {} {} + {}", n, image, *symbol,
                                        integerMember(frame, "symbolLocation").value_or(0)));
        } else {
            lines.push_back(
                fmt::format("{} {} + 0x{:x}", n, image, integerMember(frame, "imageOffset").value_or(0)));
        }
    }
}

// The characters excluded here end a folder name, which is how both redaction passes tell where a
// home folder stops.
bool isNameCharacter(char c) {
    return c != '/' && c != '\'' && c != '"' && c != ' ' && c != '\t' && c != '\n' && c != '\r' &&
           c != '\v' && c != '\f';
}

// `home` must not be empty: each round moves on by its length, and a length of zero would repeat
// the same match forever.
std::string replacingHomeFolder(std::string_view text, std::string_view home) {
    std::string result;
    for (std::size_t position = 0;;) {
        const auto found = text.find(home, position);
        if (found == std::string_view::npos) return result.append(text.substr(position));
        const auto end = found + home.size();
        // With the home folder "/data/ann", "/data/ann/x" becomes "~/x", while "/data/anna" is
        // another folder and stays.
        const bool whole = end == text.size() || !isNameCharacter(text[end]);
        result.append(text.substr(position, found - position)).append(whole ? "~" : home);
        position = end;
    }
}

}  // namespace

CrashReportBuild CrashReportBuild::current(const BuildInfo& info) {
    return {info.bundleIdentifier.value_or(""), info.shortVersion.value_or(""), info.version.value_or("")};
}

std::string redactingHomeFolders(std::string_view text, const std::filesystem::path& home) {
    // Trailing slashes are dropped so that the folder also matches where the text ends right after
    // its name.
    std::string homeText = home.lexically_normal().string();
    while (homeText.size() > 1 && homeText.back() == '/') homeText.pop_back();
    // The own home folder goes first, as it may lie outside "/home/" or deeper than one level
    // below it. A relative path or "/" is skipped, since replacing it would hit unrelated text.
    const std::string withoutHome =
        home.is_absolute() && homeText != "/" ? replacingHomeFolder(text, homeText) : std::string(text);

    constexpr std::string_view homes = "/home/";
    std::string result;
    std::string_view rest = withoutHome;
    for (;;) {
        const auto found = rest.find(homes);
        if (found == std::string_view::npos) return result.append(rest);
        auto end = found + homes.size();
        while (end < rest.size() && isNameCharacter(rest[end])) ++end;
        if (end == found + homes.size()) {  // no name follows
            // Copying "/home/" through and going on after it keeps the scan moving when there is
            // nothing to redact.
            result.append(rest.substr(0, end));
        } else {
            // "/home/ann/notes" becomes "~/notes"; the slash that ended the name is still in
            // `rest`.
            result.append(rest.substr(0, found)).append("~");
        }
        rest.remove_prefix(end);
    }
}

// The header line and the body are parsed as two separate JSON objects, and both are required.
// Members missing from them only cost their own line.
std::optional<std::string> crashSummaryText(std::string_view report, const std::optional<std::string>& reason,
                                            const std::filesystem::path& home) {
    const auto parts = headerAndBody(report);
    if (!parts) return std::nullopt;
    const auto header = jsonObject(parts->first);
    // The value has to be a string: a missing member or the number 309 reads as an empty optional
    // and is refused.
    if (!header || stringMember(*header, "bug_type") != "309") return std::nullopt;
    const auto body = jsonObject(parts->second);
    if (!body) return std::nullopt;

    std::vector<std::string> lines{"Quorvane quit unexpectedly.", identityLine(*header, *body)};
    const Json* exception = member(*body, "exception");
    if (const auto type = exception != nullptr ? stringMember(*exception, "type") : std::nullopt) {
        std::string line = "Exception: " + *type;
        if (const auto signal = stringMember(*exception, "signal")) line += " (" + *signal + ")";
        lines.push_back(std::move(line));
    }
    const Json* termination = member(*body, "termination");
    if (const auto indicator =
            termination != nullptr ? stringMember(*termination, "indicator") : std::nullopt)
        lines.push_back("Termination: " + *indicator);
    if (reason) lines.push_back("Reason: " + *reason);
    addNotes(*body, lines);
    addCrashedThread(*body, lines);

    std::string text;
    // The line feed goes in before each line but the first, so the summary does not end in one.
    for (const auto& line : lines) (text.empty() ? text : text += '\n') += line;
    // Redaction comes before the cut: cutting first could leave part of the home folder's path,
    // which would no longer match. The limit thus holds for the final text.
    return characterPrefix(redactingHomeFolders(text, home), kSummaryCharacterLimit);
}

namespace {

// Only a regular file of sound size is read: a pipe, a link or a huge file cannot hold a refresh up.
std::optional<std::string> reasonNear(const std::filesystem::path& reasonFile, WallTime date) {
    struct stat info {};
    // lstat does not follow a link, so the time compared below is that of the path itself.
    if (::lstat(reasonFile.c_str(), &info) != 0) return std::nullopt;
    const double modified =
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    // The reason may be older or newer than the report: 600 seconds apart either way still counts,
    // 601 does not. This keeps the reason of an earlier stop out of an unrelated crash.
    if (std::fabs(modified - unixSeconds(date)) > kReasonWindowSeconds) return std::nullopt;
    const auto content = readRegularFile(reasonFile, kMaximumReportSize, FinalLink::refuse);
    if (!content) return std::nullopt;
    return utf8Replacing(std::string_view(*content).substr(0, kReasonByteLimit));
}

// The summary of the newest report after `acknowledged` that belongs to the build; blocking.
std::optional<CrashSummary> newestSummary(CrashReportSourcing& source, WallTime acknowledged,
                                          const CrashReportBuild& build, const std::filesystem::path& home,
                                          const std::filesystem::path& reasonFile) {
    std::vector<CrashReportCandidate> candidates = source.candidates(acknowledged);
    // Strictly later: a report stamped exactly at the acknowledgement time counts as acknowledged,
    // which acknowledge relies on.
    std::erase_if(candidates, [&](const auto& candidate) { return !(candidate.modifiedAt > acknowledged); });
    // Newest first, so the loop can stop at the first usable report; equal times keep the source's
    // order.
    std::ranges::stable_sort(candidates, std::ranges::greater{}, &CrashReportCandidate::modifiedAt);
    for (const auto& candidate : candidates) {
        const auto report = source.read(candidate, kMaximumReportSize);
        if (!report || report->size() > kMaximumReportSize || !isValidUtf8(*report) ||
            !belongsToBuild(*report, build))
            continue;
        // A report that gives no summary is passed over and the next older one is tried. The
        // reason is matched against each candidate's own time.
        if (auto text = crashSummaryText(*report, reasonNear(reasonFile, candidate.modifiedAt), home))
            return CrashSummary{candidate.modifiedAt, std::move(*text)};
    }
    return std::nullopt;
}

}  // namespace

// A refresh in flight; `center` is cleared when the center goes, `again` asks for one more refresh.
struct CrashReportCenter::Refreshing {
    CrashReportCenter* center = nullptr;
    bool running = false;
    bool again = false;
};

// `defaults` is kept by reference and must outlive the center.
CrashReportCenter::CrashReportCenter(std::shared_ptr<CrashReportSourcing> source,
                                     UserDefaultsStoring& defaults, std::filesystem::path reasonFile,
                                     std::function<WallTime()> now, CrashReportBuild build,
                                     std::filesystem::path home, CrashReportThreads threads)
    : source_(std::move(source)),
      defaults_(defaults),
      reasonFile_(std::move(reasonFile)),
      now_(std::move(now)),
      build_(std::move(build)),
      home_(std::move(home)),
      threads_(threads),
      refreshing_(std::make_shared<Refreshing>()) {
    refreshing_->center = this;
}

CrashReportCenter::~CrashReportCenter() {
    // A result that arrives after this finds no center and is dropped.
    refreshing_->center = nullptr;
}

namespace {

// All but the pool is taken by value, because the coroutine can outlive both the call and the
// center. The lambda may refer to these parameters, as the coroutine's frame keeps them while it
// waits.
Task<void> refreshOnPool(BackgroundPool& pool, std::shared_ptr<CrashReportSourcing> source,
                         double acknowledged, CrashReportBuild build, std::filesystem::path home,
                         std::filesystem::path reasonFile,
                         std::function<void(double, std::optional<CrashSummary>)> finish) {
    auto found = co_await onBackground(
        pool, [&] { return newestSummary(*source, fromUnixSeconds(acknowledged), build, home, reasonFile); });
    // The starting time is handed back so that finishRefresh can tell whether it still holds.
    finish(acknowledged, std::move(found));
}

}  // namespace

void CrashReportCenter::refresh() {
    const auto stored = defaults_.object(kAcknowledgedKey);
    if (!stored || !stored->is_number()) {
        // Reports from before the first run are never offered.
        defaults_.setObject(kAcknowledgedKey, unixSeconds(now_()));
        return;
    }
    const double acknowledged = stored->get<double>();
    // Both are needed for the background path; without either one `pending_` is already up to date
    // when this returns.
    if (threads_.main == nullptr || threads_.pool == nullptr) {
        pending_.set(newestSummary(*source_, fromUnixSeconds(acknowledged), build_, home_, reasonFile_));
        return;
    }
    // The source reads one report at a time: a refresh asked for meanwhile runs after this one.
    if (refreshing_->running) {
        // Any number of requests during one read come down to a single further refresh.
        refreshing_->again = true;
        return;
    }
    refreshing_->running = true;
    // A weak reference, so a read in flight does not keep the record alive once the center is
    // gone.
    const std::weak_ptr<Refreshing> weak = refreshing_;
    spawn(*threads_.main, refreshOnPool(*threads_.pool, source_, acknowledged, build_, home_, reasonFile_,
                                        [weak](double from, std::optional<CrashSummary> found) {
                                            const auto state = weak.lock();
                                            if (state && state->center != nullptr)
                                                state->center->finishRefresh(from, std::move(found));
                                        }));
}

void CrashReportCenter::finishRefresh(double acknowledged, std::optional<CrashSummary> found) {
    // Cleared first, or the refresh below would only set `again` and return.
    refreshing_->running = false;
    // An acknowledgement while the reports were read makes what they offered stale.
    const auto stored = defaults_.object(kAcknowledgedKey);
    // If the read started from 100 and an acknowledgement stored 160 meanwhile, the times differ:
    // the result is dropped and a new refresh starts from 160.
    const bool current = stored && stored->is_number() && stored->get<double>() == acknowledged;
    if (current) pending_.set(std::move(found));
    // `exchange` clears the request as it reads it, so one request leads to one more refresh and
    // not to an endless chain.
    if (!current || std::exchange(refreshing_->again, false)) refresh();
}

std::optional<FeedbackDraft> CrashReportCenter::feedbackDraft() const {
    if (!pending_.get()) return std::nullopt;
    // App details are included, and there is no request ID since nothing has been sent yet.
    return FeedbackDraft{FeedbackDraft::Category::issue,
                         std::string(kDraftPrompt) + "\n\n" + pending_.get()->text, true, std::nullopt};
}

// Stores the new time before clearing `pending_`, so a refresh started by a subscriber already
// sees it. The reason file is deleted so that a later crash does not quote it.
void CrashReportCenter::acknowledge() {
    const WallTime current = now_();
    const WallTime captured = pending_.get() ? pending_.get()->capturedAt : current;
    // The clock may lie behind the report's time: with now at 500 and the report at 520, storing
    // 500 would offer the same report again, so 520 is stored.
    defaults_.setObject(kAcknowledgedKey, unixSeconds(std::max(current, captured)));
    pending_.set(std::nullopt);
    ::unlink(reasonFile_.c_str());
}

}  // namespace quorvane
