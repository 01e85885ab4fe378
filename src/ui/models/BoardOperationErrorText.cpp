/*
 * Turns an operation error into one line of text. Display refusals and persistence errors leave
 * early with a text or identity of their own; the rest are identified by a domain string and a
 * numeric code.
 */
#include "ui/models/BoardOperationErrorText.h"

#include <cstdint>
#include <type_traits>

#include "persistence/DiagnosticTexts.h"

namespace quorvane {

std::string boardOperationErrorText(const WorkspaceOperationError& error) {
    if (const auto* display = std::get_if<DisplayControlsError>(&error))
        return std::string(message(*display));
    if (const auto* persistence = std::get_if<WorkspacePersistenceError>(&error)) {
        return diagnosticErrorText(diagnosticIdentity(*persistence));
    }
    // The error's type names its domain (in the variant's order) and its case gives the code.
    static constexpr const char* domains[] = {
        "Quorvane.WorkspaceControllerError",    "Quorvane.ProjectEditingError",
        "Quorvane.ProjectStoreError",           "Quorvane.WorkspaceValidationError",
        "Quorvane.WorkspacePersistenceError",   "Quorvane.DisplayControlsError",
        "Quorvane.ProjectMutationPlanningError"};
    // This checks only the count. The order has to be kept by hand, and the two kinds handled
    // above still need their entries, because the index counts them.
    static_assert(std::size(domains) == std::variant_size_v<WorkspaceOperationError>);
    const auto code = std::visit(
        [](const auto& value) -> std::int64_t {
            // Plain enums give their own value as the code, while struct errors give that of their
            // `kind`. An enum value 2 in the third alternative becomes
            // "Quorvane.ProjectStoreError" with code 2.
            if constexpr (std::is_enum_v<std::decay_t<decltype(value)>>) {
                return static_cast<std::int64_t>(value);
            } else {
                return static_cast<std::int64_t>(value.kind);
            }
        },
        error);
    return diagnosticErrorText(DiagnosticErrorIdentity{domains[error.index()], code});
}

}  // namespace quorvane
