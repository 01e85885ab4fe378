/*
 * Supplies what persistence tests need around the code under test: direct looks at files, a valid
 * sample workspace, a way to run a coroutine to its end, and file access that fails on demand. The
 * two faulty classes wrap the real system implementations and check for a chosen failure before
 * they forward a call, so an injected failure leaves the disk as it was. The file system wrapper
 * also records what passed through it, and tests read those records afterwards.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "model/PersistedWorkspace.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/VirtualProject.h"
#include "persistence/WorkspaceFileSystem.h"
#include "support/TemporaryFolder.h"

namespace quorvane::testing {

// A file that cannot be opened gives an empty text, just like an empty file, so a test that cares
// about the difference must check existence separately.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Replaces any earlier content. The unnamed stream is destroyed at the end of the statement, so
// the bytes have been handed to the system before the function returns.
inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file
// with mode 0100600 gives 0600. A path that cannot be examined gives 0.
inline unsigned permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// The names of the files in `folder`, sorted.
inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // With an error code the iterator for a missing folder is simply the end iterator, so the
    // result is an empty list and not an exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so tests could not compare the list without
    // sorting it.
    std::sort(names.begin(), names.end());
    return names;
}

// A valid workspace of the three default projects with `recordCount` records spread over them.
inline PersistedWorkspace sampleWorkspace(std::size_t recordCount = 3, Timestamp savedAt = 787000000) {
    PersistedWorkspace workspace;
    workspace.projects = VirtualProject::defaultProjects();
    workspace.activeProjectID = workspace.projects.front().id;
    workspace.savedAt = savedAt;
    // Layouts are added in project order, so one index addresses a project and its layout in the
    // loop below.
    for (const VirtualProject& project : workspace.projects)
        workspace.projectLayouts.push_back(ProjectLayoutConfiguration::defaultConfiguration(project.id));
    for (std::size_t index = 0; index < recordCount; ++index) {
        Uuid id;
        const auto number = static_cast<std::uint64_t>(index + 1);
        // Writes the number big-endian into the last eight bytes, so identities ascend with the
        // index. Index 0 puts 1 into byte 15; index 255 gives the number 256, which puts 1 into
        // byte 14 and 0 into byte 15.
        for (int byte = 0; byte < 8; ++byte)
            id.bytes[15 - byte] = static_cast<std::uint8_t>(number >> (8 * byte));
        // Marks the identity as a version 4 UUID, and the next line sets the standard variant.
        // Byte 8 held the top byte of the number, so identities stay distinct for numbers below 2
        // to the power of 56.
        id.bytes[6] = 0x40;
        id.bytes[8] = 0x80;
        // Records go round the projects: with three projects, indexes 0 to 5 land in 0, 1, 2, 0,
        // 1, 2. Membership and the layout's member order use the same index and must agree.
        const std::size_t projectIndex = index % workspace.projects.size();
        PersistedWindowRecord record;
        record.id = WindowRecordID{id};
        record.membership = WindowMembership::project(workspace.projects[projectIndex].id);
        record.assignmentOrigin = AssignmentOrigin::currentProject();
        // Seventeen identifiers are reused, so records 0 and 17 belong to the same application
        // while their titles still differ.
        record.fingerprint.bundleIdentifier = "com.example.app" + std::to_string(index % 17);
        record.fingerprint.normalizedTitle = "Document " + std::to_string(index);
        record.savedFrame = CodableFrame{10.0 + static_cast<double>(index % 50), 20, 800, 600};
        record.lastSeenAt = savedAt - 5;
        workspace.windows.push_back(record);
        workspace.projectLayouts[projectIndex].memberOrder.push_back(record.id);
    }
    return workspace;
}

// Runs `task` on `executor` until nothing is left to run; the task must have ended by then.
template <class T>
T runTask(ManualExecutor& executor, Task<T> task) {
    // The optional tells a finished task from one still waiting, and T needs no default
    // constructor.
    std::optional<T> result;
    // The lambda captures nothing on purpose. Its parameters live in the coroutine frame, whereas
    // captures would live in the lambda object, which is gone once this statement ends.
    spawn(executor, [](Task<T> inner, std::optional<T>& out) -> Task<void> {
        out.emplace(co_await std::move(inner));
    }(std::move(task), result));
    executor.runUntilIdle();
    if (!result) throw std::logic_error("the task did not end");
    return std::move(*result);
}

// The same for a task without a value, where a flag has to stand in for the missing result.
inline void runTask(ManualExecutor& executor, Task<void> task) {
    bool ended = false;
    spawn(executor, [](Task<void> inner, bool& done) -> Task<void> {
        co_await std::move(inner);
        done = true;
    }(std::move(task), ended));
    executor.runUntilIdle();
    if (!ended) throw std::logic_error("the task did not end");
}

// The operations that can be made to fail. Existence checks, removals and leftover cleanup have no
// entry here and go straight to the real file system.
enum class FileStep { read, createFolder, write, synchronize, move };

// The real file system with failures injected into chosen steps on chosen files; every write of a new
// file is counted per destination name.
class FaultyFileSystem final : public WorkspaceFileSystemAccessing {
public:
    struct Fault {
        FileStep step;
        // Matches a file whose name contains it (an empty text matches every file).
        std::string nameContains;
        // Read in the generic category, so it is an errno value. Zero would mean no error, and the
        // real call would run.
        int code;
    };

    // Faults add up. When several match a call, the one injected first supplies the code.
    void inject(FileStep step, std::string nameContains, int code) {
        faults_.push_back({step, std::move(nameContains), code});
    }
    // Counts and recorded modes stay, so a test can fail a save, clear the faults and still
    // compare totals.
    void clearFaults() { faults_.clear(); }
    // Modes of the files when they were flushed.
    const std::vector<unsigned>& modesAtSynchronize() const { return modes_; }
    // How many temporary files were created for a destination whose name contains `name`.
    int writesOf(const std::string& name) const {
        // Matching by substring finds temporary files whose names extend the destination name.
        // Each match adds one.
        int count = 0;
        for (const std::string& written : written_) count += written.find(name) != std::string::npos;
        return count;
    }

    // How many times a folder was made sure of.
    int foldersEnsured() const { return foldersEnsured_; }

    Expected<bool, std::error_code> checkExists(const std::filesystem::path& path) override {
        return system_.checkExists(path);
    }
    Expected<std::string, std::error_code> readFile(const std::filesystem::path& path) override {
        if (auto error = injected(FileStep::read, path)) return Unexpected{error};
        return system_.readFile(path);
    }
    std::error_code createPrivateFolder(const std::filesystem::path& folder) override {
        // Counted before the fault check, so attempts that fail on purpose are included.
        ++foldersEnsured_;
        if (auto error = injected(FileStep::createFolder, folder)) return error;
        return system_.createPrivateFolder(folder);
    }
    std::error_code writeNewFile(const std::filesystem::path& path, std::string_view bytes) override {
        if (auto error = injected(FileStep::write, path)) return error;
        // Recorded after the fault check but before the real write: an injected failure is not
        // counted, while a failure of the real file system is.
        written_.push_back(path.filename().string());
        return system_.writeNewFile(path, bytes);
    }
    std::error_code synchronizeFile(const std::filesystem::path& path) override {
        // The mode is taken before the flush and even when the flush is made to fail. A missing
        // file is recorded as 0.
        modes_.push_back(permissionsOf(path));
        if (auto error = injected(FileStep::synchronize, path)) return error;
        return system_.synchronizeFile(path);
    }
    std::error_code removeFile(const std::filesystem::path& path) override {
        return system_.removeFile(path);
    }
    std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // The fault is matched against the source name; the destination plays no part.
        if (auto error = injected(FileStep::move, from)) return error;
        return system_.moveFile(from, to);
    }
    std::size_t removeLeftoverFiles(const std::filesystem::path& folder,
                                    const std::function<bool(std::string_view name)>& isLeftover) override {
        return system_.removeLeftoverFiles(folder, isLeftover);
    }

private:
    std::error_code injected(FileStep step, const std::filesystem::path& path) const {
        // Only the last path component is compared, so the name of a temporary folder cannot
        // trigger a fault by accident.
        const std::string name = path.filename().string();
        for (const Fault& fault : faults_)
            if (fault.step == step && name.find(fault.nameContains) != std::string::npos)
                return {fault.code, std::generic_category()};
        return {};
    }

    SystemWorkspaceFileSystem system_;
    std::vector<Fault> faults_;
    std::vector<std::string> written_;
    std::vector<unsigned> modes_;
    int foldersEnsured_ = 0;
};

// The real rename, failing with `code` for destinations whose name contains `failingName` while set.
class FaultyReplacer final : public WorkspaceAtomicFileReplacing {
public:
    // Checked on each call, so a test can set it for one save and reset it before the next. While
    // it is unset, replacements go through.
    std::optional<std::string> failingName;
    int code = 5;

    std::optional<WorkspacePersistenceError> replaceItem(const std::filesystem::path& destination,
                                                         const std::filesystem::path& temporary) override {
        // Returns before the real rename, so the old destination and the temporary file both stay
        // in place.
        if (failingName && destination.filename().string().find(*failingName) != std::string::npos)
            return WorkspacePersistenceError::inputOutput("replace",
                                                          std::error_code(code, std::generic_category()));
        return system_.replaceItem(destination, temporary);
    }

private:
    POSIXWorkspaceAtomicFileReplacer system_;
};

}  // namespace quorvane::testing
