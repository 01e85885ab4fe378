/*
 * Feeds resolveDisplayIdentities() lists of connected displays, known identities and explicit
 * bindings, and compares the whole result with the expected list. A UUID match or a binding
 * resolves a display, a UUID that the catalog lacks gives a new identity, and doubt leaves the
 * display unresolved with a reason. In these cases a faulty catalog or binding spoils the result
 * for every candidate, while a duplicate UUID or runtime ID spoils only the displays it touches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayFixtures.h"
#include "display/DisplayIdentityResolver.h"

namespace quorvane {
namespace {

using testing::identityNumber;
using testing::known;
using testing::uuidNumber;
using ResolutionReason = DisplayIdentityResolution::Reason;

DisplayIdentityCandidate candidate(std::uint32_t runtimeID, std::optional<std::uint32_t> uuid) {
    // Without a number the evidence holds no UUID, so only a binding can resolve the candidate.
    DisplayIdentityCandidate made{runtimeID, {}};
    if (uuid) made.evidence.uuid = uuidNumber(*uuid);
    return made;
}

// The fixtures offset identity numbers from UUID numbers, so identity 10 and UUID 10 are different
// values. A match has to come from catalog evidence or a binding.
DisplayIdentityResolution resolved(std::uint32_t identity) {
    return DisplayIdentityResolution::resolved(identityNumber(identity));
}
DisplayIdentityResolution unresolved(ResolutionReason reason) {
    return DisplayIdentityResolution::unresolved(reason);
}
// One constant serves for every new display, because this result carries no ID that could tell two
// of them apart.
const DisplayIdentityResolution kNew = DisplayIdentityResolution::newIdentity();

// expected[i] is the outcome for candidates[i]. Catalog entries read known(identity, UUID) and
// bindings read bind(runtime ID, identity).
struct ResolverCase {
    std::string name;
    std::vector<DisplayIdentityCandidate> candidates;
    std::vector<KnownDisplayIdentity> catalog;
    std::vector<DisplayIdentityBinding> bindings;
    std::vector<DisplayIdentityResolution> expected;
};

TEST(DisplayIdentityResolverTest, ResolvesByUUIDOrBindingAndRefusesToGuess) {
    const auto bind = [](std::uint32_t runtimeID, std::uint32_t identity) {
        return DisplayIdentityBinding{runtimeID, identityNumber(identity)};
    };
    // In the conflicting case, display 1 matches identity 10 through UUID 1 while display 2 is
    // bound to 10, so neither gets it. With duplicate runtime IDs, both displays numbered 1 fail,
    // yet display 2 still resolves to 10 through UUID 3. Binding to a duplicate runtime ID reports
    // the binding as invalid, so that reason wins over duplicateRuntimeID.
    const std::vector<ResolverCase> cases = {
        {"two new displays", {candidate(1, 1), candidate(2, 2)}, {}, {}, {kNew, kNew}},
        {"one known, one new", {candidate(1, 1), candidate(2, 2)}, {known(10, 1)}, {}, {resolved(10), kNew}},
        {"same UUID on two displays",
         {candidate(1, 1), candidate(2, 1)},
         {known(10, 1)},
         {},
         {unresolved(ResolutionReason::duplicateUUID), unresolved(ResolutionReason::duplicateUUID)}},
        {"UUID held by two catalog entries",
         {candidate(1, 1), candidate(2, 2)},
         {known(10, 1), known(11, 1), known(12, 2)},
         {},
         {unresolved(ResolutionReason::duplicateUUID), resolved(12)}},
        {"identity held twice in the catalog",
         {candidate(1, 1), candidate(2, 2)},
         {known(10, 1), known(10, 2)},
         {bind(1, 10)},
         {unresolved(ResolutionReason::invalidCatalog), unresolved(ResolutionReason::invalidCatalog)}},
        {"binding for a display not connected",
         {candidate(1, 1), candidate(2, 2)},
         {known(10, 1)},
         {bind(3, 10)},
         {unresolved(ResolutionReason::invalidExplicitBinding),
          unresolved(ResolutionReason::invalidExplicitBinding)}},
        {"binding to an identity not in the catalog",
         {candidate(1, 1)},
         {known(10, 1)},
         {bind(1, 11)},
         {unresolved(ResolutionReason::invalidExplicitBinding)}},
        {"two bindings for one display",
         {candidate(1, 1), candidate(2, 2)},
         {known(10, 7), known(11, 8)},
         {bind(1, 10), bind(1, 11)},
         {unresolved(ResolutionReason::invalidExplicitBinding),
          unresolved(ResolutionReason::invalidExplicitBinding)}},
        {"two bindings to one identity",
         {candidate(1, 1), candidate(2, 2)},
         {known(10, 7)},
         {bind(1, 10), bind(2, 10)},
         {unresolved(ResolutionReason::invalidExplicitBinding),
          unresolved(ResolutionReason::invalidExplicitBinding)}},
        {"display without UUID bound",
         {candidate(1, std::nullopt)},
         {known(10, 1)},
         {bind(1, 10)},
         {resolved(10)}},
        {"display without UUID unbound",
         {candidate(1, std::nullopt)},
         {known(10, 1)},
         {},
         {unresolved(ResolutionReason::missingUUID)}},
        {"binding conflicts with a UUID match",
         {candidate(1, 1), candidate(2, 2)},
         {known(10, 1)},
         {bind(2, 10)},
         {unresolved(ResolutionReason::conflictingBinding),
          unresolved(ResolutionReason::conflictingBinding)}},
        {"duplicate runtime IDs",
         {candidate(1, 1), candidate(1, 2), candidate(2, 3)},
         {known(10, 3)},
         {},
         {unresolved(ResolutionReason::duplicateRuntimeID), unresolved(ResolutionReason::duplicateRuntimeID),
          resolved(10)}},
        {"binding for a duplicate runtime ID",
         {candidate(1, 1), candidate(1, 2)},
         {known(10, 1)},
         {bind(1, 10)},
         {unresolved(ResolutionReason::invalidExplicitBinding),
          unresolved(ResolutionReason::invalidExplicitBinding)}},
        {"no candidates", {}, {known(10, 1), known(10, 2)}, {bind(1, 10)}, {}},
    };
    for (const auto& test : cases) {
        // Comparing whole lists also checks their length: with no candidates the result is empty,
        // even though that case has a faulty catalog.
        EXPECT_EQ(resolveDisplayIdentities(test.candidates, test.catalog, test.bindings), test.expected)
            << test.name;
    }
}

}  // namespace
}  // namespace quorvane
