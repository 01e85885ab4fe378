/*
 * Turns a workspace operation error into optional user text by visiting the variant with one set
 * of overloads.
 */
#include "workspace/WorkspaceOperationErrorText.h"

namespace quorvane {
namespace {

struct Describe {
    std::optional<std::string> operator()(const WorkspaceControllerError&) const { return std::nullopt; }
    std::optional<std::string> operator()(const ProjectStoreError&) const { return std::nullopt; }
    std::optional<std::string> operator()(const DisplayControlsError& error) const {
        return std::string(message(error));
    }
    // Takes the alternatives without an exact overload above, so a type added to the variant needs
    // a matching `message`.
    template <class Error>
    std::optional<std::string> operator()(const Error& error) const {
        return message(error);
    }
};

}  // namespace

std::optional<std::string> localizedDescription(const WorkspaceOperationError& error) {
    return std::visit(Describe{}, error);
}

}  // namespace quorvane
