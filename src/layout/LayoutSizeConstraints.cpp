/*
 * Learns from the outcome of window writes how small and how large each window lets itself be
 * made. recordEvidence compares the frame a window settled at with the frame its placement asked
 * for: an accepted write loosens bounds it disproves, while a refused one in a tiled preset can
 * tighten them. reconcile drops what was learned once a window is gone or its record or lifetime
 * no longer matches. A bound of zero means that nothing is known in that dimension, and the
 * revision rises when learned sizes change or are dropped.
 */
#include "layout/LayoutSizeConstraints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

// The tolerance of size evidence, in points.
constexpr double kEvidenceTolerance = 3;
constexpr double kConstraintEpsilon = std::numeric_limits<double>::epsilon();

template <class Map>
std::optional<typename Map::mapped_type> lookupConstraint(const Map& map, const typename Map::key_type& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// A window without an entry reads as zero size, the same value that stands for no known bound.
Size sizeOr0(const std::unordered_map<WindowIdentifier, Size>& map, const WindowIdentifier& window) {
    return lookupConstraint(map, window).value_or(Size{});
}

// a ≤ b, allowing a relative rounding slack; false when either is not finite.
bool notGreaterWithSlack(double a, double b) {
    // The slack covers rounding only: for lengths around 1000 it is about 0.000000000002 points,
    // far below the tolerance of size evidence.
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    return a <= b + 8 * kConstraintEpsilon * std::max({1.0, std::abs(a), std::abs(b)});
}

bool isTiledPreset(LayoutPreset preset) {
    return preset == LayoutPreset::split || preset == LayoutPreset::masterAndStack ||
           preset == LayoutPreset::grid;
}

enum class Observation { accepted, refusalToGrow, refusal };

// How a failed write's settled frame S relates to the requested frame P, or nothing to learn.
std::optional<Observation> classifyRefusal(const Rect& s, const Rect& p) {
    constexpr double t = kEvidenceTolerance;
    // The settled frame may stick out of the requested one by at most 3 points on each side. Asked
    // for 800 × 600 and settled at 500 × 600 with the same origin, the window lies inside and is
    // 300 too narrow, so it refused to grow.
    const bool insideWidened = s.size.width <= p.size.width + t && s.size.height <= p.size.height + t &&
                               s.minX() >= p.minX() - t && s.minY() >= p.minY() - t &&
                               s.maxX() <= p.maxX() + t && s.maxY() <= p.maxY() + t;
    if (insideWidened && (s.size.width < p.size.width - t || s.size.height < p.size.height - t))
        return Observation::refusalToGrow;
    // Otherwise the window must have kept an edge in both directions. Settled at 900 × 600 with
    // the requested origin, it refused the width; shifted by 100 points as well, it matches
    // neither vertical edge and teaches nothing.
    const bool anchoredX = std::abs(s.minX() - p.minX()) <= t || std::abs(s.maxX() - p.maxX()) <= t;
    const bool anchoredY = std::abs(s.minY() - p.minY()) <= t || std::abs(s.maxY() - p.maxY()) <= t;
    if (anchoredX && anchoredY) return Observation::refusal;
    return std::nullopt;
}

// The settled frame of a result that may teach something about its placement.
std::optional<Rect> settledFrame(const ProjectLayoutWindowResult& result, const LayoutPlacement& placement) {
    const std::optional<WindowControlResult>& control = result.controlResult;
    if (!control || control->windowID != placement.windowID) return std::nullopt;
    const std::optional<WindowFrameWriteEvidence>& write = control->frameWriteEvidence;
    if (!write || !write->sizeWriteAttempted || !write->finalTargetWritten || !write->isCurrent ||
        !write->settledFrame)
        return std::nullopt;
    const Rect settled = *write->settledFrame;
    // The frames must agree with each other and with the placement; otherwise the settled size
    // would be held against a request it does not answer.
    if (result.observedFrame != settled) return std::nullopt;
    if (result.requestedFrame && *result.requestedFrame != placement.frame) return std::nullopt;
    if (!DisplayPlacementGeometry::isValidFrame(settled)) return std::nullopt;
    // A single step with a nonzero accessibility error code rules the result out; steps without a
    // code do not.
    const bool stepFailed = std::ranges::any_of(control->steps, [](const WindowControlStep& step) {
        return step.axErrorCode.has_value() && *step.axErrorCode != 0;
    });
    if (stepFailed) return std::nullopt;
    return settled;
}

// One dimension of a refusal to grow: the settled length s against the requested length p.
void learnMaximum(double s, double p, double& maximum, double& request) {
    if (!(s < p - kEvidenceTolerance)) return;
    // A request more than 3 points beyond the largest so far replaces the maximum; others can only
    // lower it. Asked for 800 and settled at 600 gives 600; then 1000 and 650 raises it to 650;
    // then 900 and 640 lowers it to 640, while the largest request stays 1000.
    maximum = (maximum == 0 || p > request + kEvidenceTolerance) ? s : std::min(s, maximum);
    request = std::max(request, p);
}

}  // namespace

// The window's lifetime is kept, and raising the revision is left to the caller.
void LayoutSizeConstraints::forgetWindow(const WindowIdentifier& window) {
    minimumSizes_.erase(window);
    maximumSizes_.erase(window);
    maximumRequests_.erase(window);
    records_.erase(window);
    evidence_.erase(window);
}

void LayoutSizeConstraints::reconcile(
    const std::vector<WindowDescriptor>& windows,
    const std::optional<std::unordered_map<WindowIdentifier, WindowRecordID>>& records,
    const std::optional<std::unordered_map<WindowIdentifier, Uuid>>& lifetimes) {
    std::unordered_set<WindowIdentifier> present;
    for (const WindowDescriptor& window : windows) present.insert(window.id);

    const auto stays = [&](const WindowIdentifier& window) {
        if (!present.contains(window)) return false;
        // Without a value for the records or the lifetimes that comparison is skipped. With one,
        // an entry found on one side only counts as a difference, so the window is forgotten.
        if (records && lookupConstraint(*records, window) != lookupConstraint(records_, window)) return false;
        if (lifetimes && lookupConstraint(*lifetimes, window) != lookupConstraint(lifetimes_, window))
            return false;
        return true;
    };

    // The windows are collected first because forgetWindow erases from the very maps being walked
    // here.
    std::unordered_set<WindowIdentifier> learned;
    for (const auto& [window, size] : minimumSizes_) learned.insert(window);
    for (const auto& [window, size] : maximumSizes_) learned.insert(window);
    for (const WindowIdentifier& window : learned) {
        if (stays(window)) continue;
        forgetWindow(window);
        ++revision_;
    }

    // A window whose learned sizes were all reset keeps only its record and evidence; drop those too
    // once its binding ends, so they do not accumulate for the life of the process. No learned size
    // changes, so the revision stays.
    std::unordered_set<WindowIdentifier> remembered;
    for (const auto& [window, record] : records_) remembered.insert(window);
    for (const auto& [window, entry] : evidence_) remembered.insert(window);
    for (const WindowIdentifier& window : remembered) {
        if (!stays(window)) forgetWindow(window);
    }

    // Replaced only after the comparisons above, which need the old lifetimes to notice a change.
    if (lifetimes) lifetimes_ = *lifetimes;
}

void LayoutSizeConstraints::forgetMinimumSizes(const std::unordered_set<WindowIdentifier>& windows) {
    bool removed = false;
    // The erase stands before the "or" so that it runs for each window, even after one was
    // removed. Maximum sizes, records and evidence stay.
    for (const WindowIdentifier& window : windows) removed = minimumSizes_.erase(window) > 0 || removed;
    if (removed) ++revision_;
}

bool LayoutSizeConstraints::recordEvidence(const std::vector<ProjectLayoutWindowResult>& windowResults,
                                           const std::vector<DisplayLayoutPlan>& displayPlans) {
    using OutcomeKind = ProjectLayoutWindowResult::Outcome::Kind;
    bool changed = false;
    for (const DisplayLayoutPlan& plan : displayPlans) {
        for (const LayoutPlacement& placement : plan.placements) {
            const auto result =
                std::ranges::find(windowResults, placement.recordID, &ProjectLayoutWindowResult::recordID);
            if (result == windowResults.end()) continue;
            const OutcomeKind outcome = result->outcome.kind;
            if (outcome != OutcomeKind::applied && outcome != OutcomeKind::failed) continue;
            const std::optional<Rect> settled = settledFrame(*result, placement);
            if (!settled) continue;
            const Rect& s = *settled;
            const Rect& p = placement.frame;

            Observation observation = Observation::accepted;
            if (outcome == OutcomeKind::applied) {
                // The control result can be dereferenced because settledFrame returns nothing
                // without one.
                if (!result->controlResult->succeeded) continue;
            } else {
                if (!isTiledPreset(plan.effectivePreset)) continue;
                const std::optional<Observation> refusal = classifyRefusal(s, p);
                if (!refusal) continue;
                observation = *refusal;
            }

            const WindowIdentifier& window = placement.windowID;
            // A window still bound to another record or lifetime is skipped, so that evidence from
            // two bindings is not mixed; reconcile clears the old one.
            const std::optional<WindowRecordID> boundRecord = lookupConstraint(records_, window);
            if (boundRecord && *boundRecord != placement.recordID) continue;
            const auto prior = evidence_.find(window);
            const std::optional<Uuid> lifetime = lookupConstraint(lifetimes_, window);
            if (prior != evidence_.end() && prior->second.bindingLifetime != lifetime) continue;

            const Size storedMinimum = sizeOr0(minimumSizes_, window);
            const Size storedMaximum = sizeOr0(maximumSizes_, window);
            const Size storedRequest = sizeOr0(maximumRequests_, window);
            Size minimum = storedMinimum;
            Size maximum = storedMaximum;
            Size request = storedRequest;

            if (observation == Observation::accepted) {
                // Settling beyond the known maximum disproves it: with 600 stored, 650 clears both
                // the maximum and its request, while 602 is within the tolerance and changes
                // nothing.
                if (maximum.width > 0 && s.size.width > maximum.width + kEvidenceTolerance)
                    maximum.width = request.width = 0;
                if (maximum.height > 0 && s.size.height > maximum.height + kEvidenceTolerance)
                    maximum.height = request.height = 0;
                // A minimum is lowered only when the other dimension did not grow since the stored
                // evidence. With a minimum of 500 × 300 last seen at that size, 450 × 300 lowers
                // the width to 450, but 450 × 400 does not.
                if (prior != evidence_.end()) {
                    const Rect& before = prior->second.observed;
                    if (minimum.width > s.size.width &&
                        notGreaterWithSlack(s.size.height, before.size.height))
                        minimum.width = s.size.width;
                    if (minimum.height > s.size.height &&
                        notGreaterWithSlack(s.size.width, before.size.width))
                        minimum.height = s.size.height;
                }
            } else {
                // A refusal can only raise the minimum: asked for 400 wide and settled at 500, the
                // window needs at least 500.
                if (s.size.width > p.size.width + kEvidenceTolerance)
                    minimum.width = std::max(minimum.width, s.size.width);
                if (s.size.height > p.size.height + kEvidenceTolerance)
                    minimum.height = std::max(minimum.height, s.size.height);
                if (observation == Observation::refusalToGrow) {
                    learnMaximum(s.size.width, p.size.width, maximum.width, request.width);
                    learnMaximum(s.size.height, p.size.height, maximum.height, request.height);
                }
            }

            // Evidence is left alone as well when no bound changes, so it holds the frame of the
            // last write that changed one, not of the last write.
            if (minimum == storedMinimum && maximum == storedMaximum && request == storedRequest) continue;

            if (minimum == Size{})
                minimumSizes_.erase(window);
            else
                minimumSizes_[window] = minimum;
            // The maximum and its request are stored and erased together, as learnMaximum weighs
            // one against the other.
            if (maximum == Size{}) {
                maximumSizes_.erase(window);
                maximumRequests_.erase(window);
            } else {
                maximumSizes_[window] = maximum;
                maximumRequests_[window] = request;
            }
            records_[window] = placement.recordID;
            // The revision is raised once after the loops, so adding 1 here gives the number that
            // all evidence of this call ends up sharing.
            evidence_[window] = ApplicationSizeEvidence{
                placement.recordID,
                lifetime,
                p,
                s,
                outcome == OutcomeKind::applied ? ApplicationSizeEvidence::Source::settledAcceptedResize
                                                : ApplicationSizeEvidence::Source::settledResizeRefusal,
                ApplicationSizeEvidence::Confidence::conservativeBound,
                revision_ + 1,
            };
            changed = true;
        }
    }
    if (changed) ++revision_;
    return changed;
}

}  // namespace quorvane
