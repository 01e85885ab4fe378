/*
 * Counts how often runtime IDs, UUIDs, catalog identities and bindings occur, rejects the whole
 * pass if the catalog or a binding is faulty, then resolves the candidates one at a time. A
 * closing sweep takes back resolutions that landed on the same identity. Because the counting
 * comes first, the outcome for a display does not depend on its place in the list.
 */
#include "display/DisplayIdentityResolver.h"

#include <cstdint>
#include <unordered_map>

namespace quorvane {
namespace {

using ResolutionReason = DisplayIdentityResolution::Reason;

// Serves the early exits, so a rejected pass still returns one result per candidate; no candidates
// gives an empty list.
std::vector<DisplayIdentityResolution> everyDisplay(std::size_t count, ResolutionReason reason) {
    return std::vector<DisplayIdentityResolution>(count, DisplayIdentityResolution::unresolved(reason));
}

}  // namespace

std::vector<DisplayIdentityResolution> resolveDisplayIdentities(
    const std::vector<DisplayIdentityCandidate>& candidates, const std::vector<KnownDisplayIdentity>& catalog,
    const std::vector<DisplayIdentityBinding>& bindings) {
    std::unordered_map<std::uint32_t, std::size_t> candidatesByRuntimeID;
    std::unordered_map<Uuid, std::size_t> candidateUUIDCounts;
    for (const auto& candidate : candidates) {
        ++candidatesByRuntimeID[candidate.runtimeID];
        if (candidate.evidence.uuid) ++candidateUUIDCounts[*candidate.evidence.uuid];
    }
    // Per identity and per UUID: how many catalog entries hold it (and the first of them).
    std::unordered_map<DisplayIdentityID, std::size_t> catalogByID;
    std::unordered_map<Uuid, std::pair<const KnownDisplayIdentity*, std::size_t>> catalogByUUID;
    catalogByID.reserve(catalog.size());
    catalogByUUID.reserve(catalog.size());
    for (const auto& entry : catalog) {
        ++catalogByID[entry.id];
        // The first entry for a UUID goes in with count 0 and is raised to 1; a second keeps the
        // stored pointer and makes it 2, which the lookup below treats as ambiguous. Entries
        // without a UUID can be reached through a binding alone.
        if (entry.evidence.uuid)
            ++catalogByUUID.try_emplace(*entry.evidence.uuid, &entry, 0).first->second.second;
    }
    std::unordered_map<std::uint32_t, std::vector<const DisplayIdentityBinding*>> bindingsByRuntimeID;
    std::unordered_map<DisplayIdentityID, std::size_t> bindingsByIdentityID;
    for (const auto& binding : bindings) {
        bindingsByRuntimeID[binding.runtimeID].push_back(&binding);
        ++bindingsByIdentityID[binding.identityID];
    }

    for (const auto& [id, count] : catalogByID) {
        if (count > 1) return everyDisplay(candidates.size(), ResolutionReason::invalidCatalog);
    }
    // The [] lookups here use keys taken from the bindings themselves, so they insert no empty
    // vector. The later find and front() rely on that.
    for (const auto& binding : bindings) {
        const auto candidate = candidatesByRuntimeID.find(binding.runtimeID);
        const bool fits = candidate != candidatesByRuntimeID.end() && candidate->second == 1 &&
                          catalogByID.contains(binding.identityID) &&
                          bindingsByRuntimeID[binding.runtimeID].size() == 1 &&
                          bindingsByIdentityID[binding.identityID] == 1;
        if (!fits) return everyDisplay(candidates.size(), ResolutionReason::invalidExplicitBinding);
    }

    std::vector<DisplayIdentityResolution> results;
    results.reserve(candidates.size());
    std::unordered_map<DisplayIdentityID, std::size_t> resolvedCounts;
    for (const auto& candidate : candidates) {
        const auto resolution = [&] {
            if (candidatesByRuntimeID[candidate.runtimeID] > 1) {
                return DisplayIdentityResolution::unresolved(ResolutionReason::duplicateRuntimeID);
            }
            if (const auto bound = bindingsByRuntimeID.find(candidate.runtimeID);
                bound != bindingsByRuntimeID.end()) {
                return DisplayIdentityResolution::resolved(bound->second.front()->identityID);
            }
            if (!candidate.evidence.uuid)
                return DisplayIdentityResolution::unresolved(ResolutionReason::missingUUID);
            const Uuid& uuid = *candidate.evidence.uuid;
            // The count includes bound displays: if two displays share a UUID and one is bound,
            // the other still ends as duplicateUUID.
            if (candidateUUIDCounts[uuid] > 1)
                return DisplayIdentityResolution::unresolved(ResolutionReason::duplicateUUID);
            const auto entries = catalogByUUID.find(uuid);
            if (entries == catalogByUUID.end()) return DisplayIdentityResolution::newIdentity();
            if (entries->second.second > 1)
                return DisplayIdentityResolution::unresolved(ResolutionReason::duplicateUUID);
            return DisplayIdentityResolution::resolved(entries->second.first->id);
        }();
        if (const auto id = resolution.identityID()) ++resolvedCounts[*id];
        results.push_back(resolution);
    }

    // Two displays meet on one identity when one is bound to it and the other's UUID matches it.
    // With display 1 bound to A and display 2 holding A's UUID, the count for A is 2 and both
    // become conflictingBinding. This needs the finished counts, so it cannot move into the loop
    // above.
    for (auto& result : results) {
        if (const auto id = result.identityID(); id && resolvedCounts[*id] > 1) {
            result = DisplayIdentityResolution::unresolved(ResolutionReason::conflictingBinding);
        }
    }
    return results;
}

}  // namespace quorvane
