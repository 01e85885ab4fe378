#pragma once

#include <optional>

#include "layout/LayoutPlan.h"

// The result of one display-recovery planning pass, as far as layout results read it.
namespace quorvane {

struct DisplayRecoveryPlan {
    // Why display recovery could not plan. Build with the named constructors.
    struct Failure {
        enum class Kind {
            layout,  // layoutFailure
            unsupportedTopology,
            invalidConfiguration,
            duplicateMemberIdentity,
            invalidPlacementState,
            ambiguousArrangement,
        };

        Kind kind = Kind::unsupportedTopology;
        LayoutPlanFailure layoutFailure = LayoutPlanFailure::invalidConfiguration;  // layout only

        static Failure layout(LayoutPlanFailure why) { return {Kind::layout, why}; }
        static Failure of(Kind kind) { return {kind, LayoutPlanFailure::invalidConfiguration}; }

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    std::optional<Failure> failure;

    friend bool operator==(const DisplayRecoveryPlan&, const DisplayRecoveryPlan&) = default;
};

}  // namespace quorvane
