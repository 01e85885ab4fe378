#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "model/DiagnosticTexts.h"
#include "model/JsonCodingError.h"
#include "model/RawValueEnum.h"
#include "model/WorkspaceValidationError.h"

namespace quorvane {

// The one error of workspace file persistence. Build it with the named constructors; equality compares
// the case and its payload.
struct WorkspacePersistenceError {
    enum class Kind {
        // The workspace to be saved broke a rule of the model.
        validation,
        // A file-system step failed: `operation` names it, `code` is errno where there is one.
        inputOutput,
        // The workspace file at `url` cannot be read as a workspace and stays in place; saves are blocked.
        unreadableSourceNotPreserved,
        // Migrating a legacy workspace file did not finish; saves are blocked.
        migrationFailed,
        // The workspace file was gone and its last-known-good copy was loaded in its place.
        missingFileRestoredFromBackup,
    };

    Kind kind = Kind::migrationFailed;
    WorkspaceValidationError validationError{};
    std::string operation{};
    std::optional<std::int64_t> code{};
    std::string description{};
    std::filesystem::path url{};

    static WorkspacePersistenceError validation(WorkspaceValidationError error);
    static WorkspacePersistenceError inputOutput(std::string operation, std::optional<std::int64_t> code,
                                                 std::string description);
    // A failed platform call: its code and its text.
    static WorkspacePersistenceError inputOutput(std::string operation, const std::error_code& error);
    static WorkspacePersistenceError unreadableSourceNotPreserved(std::filesystem::path url);
    static WorkspacePersistenceError migrationFailed();
    static WorkspacePersistenceError missingFileRestoredFromBackup();

    friend bool operator==(const WorkspacePersistenceError&, const WorkspacePersistenceError&) = default;
};

// The user text of the error. The operation and the platform's description of an input/output failure
// never appear in it.
std::string message(const WorkspacePersistenceError& error);

// The error as a diagnostic domain and code: the type's name and the position of its case.
DiagnosticErrorIdentity diagnosticIdentity(const WorkspacePersistenceError& error);

// Any error a load or save can meet: the store's own, a model rule broken, or a JSON decoding failure.
using WorkspaceFault = std::variant<WorkspacePersistenceError, WorkspaceValidationError, JsonCodingError>;

enum class WorkspacePersistenceErrorCategory { decoding, validation, unsupportedVersion, inputOutput };

constexpr RawValueTable<WorkspacePersistenceErrorCategory, 4> rawValueTable(
    std::type_identity<WorkspacePersistenceErrorCategory>) {
    using C = WorkspacePersistenceErrorCategory;
    return {"WorkspacePersistenceErrorCategory",
            {{{C::decoding, "decoding"},
              {C::validation, "validation"},
              {C::unsupportedVersion, "unsupportedVersion"},
              {C::inputOutput, "inputOutput"}}}};
}

// unsupportedVersion for an unsupported schema version (also inside `validation`), validation for any
// other rule broken, decoding for a JSON decoding failure, inputOutput for the store's other errors.
WorkspacePersistenceErrorCategory workspacePersistenceErrorCategory(const WorkspaceFault& fault);

// The message shown for a failed load or save.
std::string workspacePersistenceMessage(const WorkspaceFault& fault);

}  // namespace quorvane
