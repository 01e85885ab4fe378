/*
 * Builds persistence errors and turns load and save faults into a category and a user text. Each
 * factory fills only the payload of its own kind and leaves the other fields at their defaults, so
 * the defaulted equality compares like with like. The two visitors at the end take the wider fault
 * variant and look through a validation error wrapped in a persistence error, which therefore gets
 * the same category and text as a bare one.
 */
#include "persistence/WorkspacePersistenceError.h"

#include <utility>

namespace quorvane {

WorkspacePersistenceError WorkspacePersistenceError::validation(WorkspaceValidationError error) {
    WorkspacePersistenceError result{Kind::validation};
    result.validationError = std::move(error);
    return result;
}

WorkspacePersistenceError WorkspacePersistenceError::inputOutput(std::string operation,
                                                                 std::optional<std::int64_t> code,
                                                                 std::string description) {
    WorkspacePersistenceError result{Kind::inputOutput};
    result.operation = std::move(operation);
    result.code = code;
    result.description = std::move(description);
    return result;
}

WorkspacePersistenceError WorkspacePersistenceError::inputOutput(std::string operation,
                                                                 const std::error_code& error) {
    // Only the number and text survive; the error code's own category is dropped.
    return inputOutput(std::move(operation), error.value(), error.message());
}

WorkspacePersistenceError WorkspacePersistenceError::unreadableSourceNotPreserved(std::filesystem::path url) {
    WorkspacePersistenceError result{Kind::unreadableSourceNotPreserved};
    result.url = std::move(url);
    return result;
}

WorkspacePersistenceError WorkspacePersistenceError::migrationFailed() {
    return WorkspacePersistenceError{Kind::migrationFailed};
}

WorkspacePersistenceError WorkspacePersistenceError::missingFileRestoredFromBackup() {
    return WorkspacePersistenceError{Kind::missingFileRestoredFromBackup};
}

DiagnosticErrorIdentity diagnosticIdentity(const WorkspacePersistenceError& error) {
    // The code is the enumerator's position, from 0 for validation to 4 for
    // missingFileRestoredFromBackup, so inserting or reordering kinds changes the reported codes.
    return {"Quorvane.WorkspacePersistenceError", static_cast<std::int64_t>(error.kind)};
}

std::string message(const WorkspacePersistenceError& error) {
    using Kind = WorkspacePersistenceError::Kind;
    switch (error.kind) {
        case Kind::validation:
            // Another overload, the one for the model's validation error, not a recursive call.
            return message(error.validationError);
        case Kind::inputOutput: {
            std::string text = "Workspace file access failed";
            // Code 28 gives "Workspace file access failed, code 28." before the advice; without a
            // code the comma and number are left out.
            if (error.code) text += ", code " + std::to_string(*error.code);
            return text + ". Check storage access and available disk space, then retry saving.";
        }
        case Kind::unreadableSourceNotPreserved:
            return "The unreadable workspace could not be preserved. Saves are blocked to protect the "
                   "original file.";
        case Kind::migrationFailed:
            return "Workspace migration could not safely finish. The original file is unchanged and saves "
                   "are blocked. Restart Quorvane after resolving storage access.";
        case Kind::missingFileRestoredFromBackup:
            return "The workspace file was missing. The last good copy was restored.";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

namespace {

// The schema version is split off because the store leaves such a file in place, while it moves a
// file with another broken rule aside.
WorkspacePersistenceErrorCategory categoryOf(const WorkspaceValidationError& error) {
    return error.kind == WorkspaceValidationError::Kind::unsupportedSchemaVersion
               ? WorkspacePersistenceErrorCategory::unsupportedVersion
               : WorkspacePersistenceErrorCategory::validation;
}

// Joins the lambdas' call operators into one overload set, from which std::visit picks by the
// alternative's type.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Lets the braces deduce the lambda types, which have no names to write out.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

WorkspacePersistenceErrorCategory workspacePersistenceErrorCategory(const WorkspaceFault& fault) {
    using C = WorkspacePersistenceErrorCategory;
    return std::visit(Overloaded{
                          [](const WorkspaceValidationError& error) { return categoryOf(error); },
                          [](const WorkspacePersistenceError& error) {
                              return error.kind == WorkspacePersistenceError::Kind::validation
                                         ? categoryOf(error.validationError)
                                         : C::inputOutput;
                          },
                          [](const JsonCodingError&) { return C::decoding; },
                      },
                      fault);
}

std::string workspacePersistenceMessage(const WorkspaceFault& fault) {
    // The branches must share one return type, hence the explicit std::string for the fixed JSON
    // text.
    return std::visit(Overloaded{
                          [](const WorkspaceValidationError& error) { return message(error); },
                          [](const WorkspacePersistenceError& error) { return message(error); },
                          [](const JsonCodingError&) {
                              return std::string("The workspace file is not valid supported workspace JSON.");
                          },
                      },
                      fault);
}

}  // namespace quorvane
