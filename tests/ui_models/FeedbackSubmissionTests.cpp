#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "async/ManualExecutor.h"
#include "platform/sim/SimUuidGenerator.h"
#include "support/PendingFeedbackSender.h"
#include "ui/models/FeedbackFormModel.h"

// The submission controller with a sender whose sends stay pending until the test answers, and the form's
// model above it.
namespace quorvane {
namespace {

using SubmissionKind = FeedbackSubmissionController::State::Kind;

FeedbackDraft submissionDraftWith(std::string message, bool details = false) {
    return FeedbackDraft{.category = FeedbackDraft::Category::issue,
                         .message = std::move(message),
                         .includesAppDetails = details,
                         .pendingRequestID = std::nullopt};
}

const FeedbackAppDetails kDetails = FeedbackAppDetails::make("1.4", "87", "Debian GNU/Linux 12");

struct SubmissionRig {
    SubmissionRig() : controller(std::make_unique<FeedbackSubmissionController>(executor, sender, uuids)) {}

    void answer(std::size_t index, FeedbackSendResult result) {
        sender->sends[index].answer.resume(result);
        executor.runUntilIdle();
    }

    ManualExecutor executor;
    SimUuidGenerator uuids;
    std::shared_ptr<PendingFeedbackSender> sender = std::make_shared<PendingFeedbackSender>();
    std::unique_ptr<FeedbackSubmissionController> controller;
};

TEST(FeedbackSubmissionControllerTest, DoubleSendStartsOneTransferAndSentIsFinal) {
    SubmissionRig rig;
    EXPECT_EQ(rig.controller->submit(submissionDraftWith("   "), kDetails), std::nullopt);
    const auto first = rig.controller->submit(submissionDraftWith("Hello"), kDetails);
    ASSERT_TRUE(first);
    EXPECT_EQ(rig.controller->submit(submissionDraftWith("Hello"), kDetails), std::nullopt);
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.sender->sends.size(), 1u);
    EXPECT_EQ(rig.sender->sends[0].request.requestID, *first);
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::sending);

    rig.answer(0, FeedbackSendResult::accepted());
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::sent);
    EXPECT_EQ(rig.controller->submit(submissionDraftWith("Hello"), kDetails), std::nullopt);
    EXPECT_FALSE(rig.controller->discardPendingRequestIfChanged(submissionDraftWith("Other"), kDetails));
    rig.controller->cancel();
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::sent);
}

TEST(FeedbackSubmissionControllerTest, RetryKeepsTheIdentifierUntilTheContentChanges) {
    SubmissionRig rig;
    const auto first = rig.controller->submit(submissionDraftWith("Hello", true), kDetails);
    rig.executor.runUntilIdle();
    rig.answer(0, FeedbackSendResult::failed(FeedbackError::rateLimited));
    EXPECT_EQ(rig.controller->state().get(),
              FeedbackSubmissionController::State::failed(FeedbackError::rateLimited));

    // Unchanged (surrounding blanks aside): the same identifier.
    EXPECT_FALSE(
        rig.controller->discardPendingRequestIfChanged(submissionDraftWith(" Hello\n", true), kDetails));
    EXPECT_EQ(rig.controller->submit(submissionDraftWith(" Hello\n", true), kDetails), first);
    rig.executor.runUntilIdle();
    rig.answer(1, FeedbackSendResult::failed(FeedbackError::unavailable));

    // Switching details off is a change: the failure clears and the next send gets a new identifier.
    EXPECT_TRUE(
        rig.controller->discardPendingRequestIfChanged(submissionDraftWith("Hello", false), kDetails));
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::idle);
    const auto second = rig.controller->submit(submissionDraftWith("Hello", false), kDetails);
    EXPECT_NE(second, first);

    // A reopened form: a new controller reuses the draft's stored identifier.
    SubmissionRig reopened;
    auto stored = submissionDraftWith("Hello");
    stored.pendingRequestID = first;
    EXPECT_EQ(reopened.controller->submit(stored, kDetails), first);
}

TEST(FeedbackSubmissionControllerTest, AnEditOrClosingCancelsTheSendAndItsLateResultWritesNothing) {
    SubmissionRig rig;
    rig.controller->submit(submissionDraftWith("Hello"), kDetails);
    rig.executor.runUntilIdle();
    EXPECT_TRUE(rig.controller->discardPendingRequestIfChanged(submissionDraftWith("Hello!"), kDetails));
    rig.executor.runUntilIdle();
    EXPECT_TRUE(rig.sender->sends[0].cancelled);
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::idle);

    // A newer send is not overwritten by the abandoned one's result.
    rig.controller->submit(submissionDraftWith("Hello!"), kDetails);
    rig.executor.runUntilIdle();
    rig.answer(0, FeedbackSendResult::accepted());
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::sending);

    rig.controller->cancel();
    rig.executor.runUntilIdle();
    EXPECT_TRUE(rig.sender->sends[1].cancelled);
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::idle);
    ASSERT_TRUE(rig.controller->pendingRequest());
    EXPECT_EQ(rig.controller->submit(submissionDraftWith("Hello!"), kDetails),
              rig.controller->pendingRequest()->requestID);
    rig.executor.runUntilIdle();

    // A controller that goes away with a send in flight is written to by nobody.
    rig.controller.reset();
    rig.executor.runUntilIdle();
    EXPECT_TRUE(rig.sender->sends[2].cancelled);
}

TEST(FeedbackSubmissionControllerTest, ATransportCancellationTheTaskDidNotCauseReturnsToIdle) {
    SubmissionRig rig;
    rig.controller->submit(submissionDraftWith("Hello"), kDetails);
    rig.executor.runUntilIdle();
    rig.answer(0, FeedbackSendResult::cancelled());
    EXPECT_EQ(rig.controller->state().get().kind, SubmissionKind::idle);
}

struct FormRig {
    FormRig()
        : model(draft, std::make_unique<FeedbackSubmissionController>(executor, sender, uuids),
                [] { return kDetails; }) {}

    ManualExecutor executor;
    SimUuidGenerator uuids;
    std::shared_ptr<PendingFeedbackSender> sender = std::make_shared<PendingFeedbackSender>();
    FeedbackDraft draft;
    FeedbackFormModel model;
};

TEST(FeedbackFormModelTest, WhatTheFormShowsInEachState) {
    FormRig rig;
    struct Expect {
        bool editing, copy, send;
        const char* title;
        std::optional<std::string> status;
    };
    const auto check = [&](const Expect& e) {
        EXPECT_EQ(rig.model.editingEnabled(), e.editing);
        EXPECT_EQ(rig.model.copyEnabled(), e.copy);
        EXPECT_EQ(rig.model.sendEnabled(), e.send);
        EXPECT_EQ(rig.model.sendTitle(), e.title);
        const auto line = rig.model.statusLine();
        EXPECT_EQ(line ? std::optional(line->text) : std::nullopt, e.status);
    };
    // Blank: nothing to copy or send, no red text.
    rig.model.edit(submissionDraftWith(" \n "));
    check({true, false, false, "Send feedback", std::nullopt});
    EXPECT_EQ(rig.model.validationMessage(), std::nullopt);

    rig.model.edit(submissionDraftWith("It froze", true));
    check({true, true, true, "Send feedback", std::nullopt});
    EXPECT_EQ(rig.model.detailsSummary(), "Quorvane 1.4 (87)\nDebian GNU/Linux 12");

    rig.model.copy([](const std::string&) { return true; });
    rig.model.send();
    rig.executor.runUntilIdle();
    check({false, true, false, "Sending\u2026", "Sending feedback\u2026"});
    EXPECT_EQ(rig.model.copyStatus(), std::nullopt) << "storing the request identifier changes the draft";
    const auto id = rig.draft.pendingRequestID;
    ASSERT_TRUE(id);

    rig.sender->sends[0].answer.resume(FeedbackSendResult::failed(FeedbackError::requestConflict));
    rig.executor.runUntilIdle();
    check({true, true, true, "Send feedback",
           "That feedback submission is already in use. Edit the message and try again."});
    EXPECT_EQ(rig.model.statusLine()->style, FeedbackFormModel::StatusStyle::red);
    rig.model.send();
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.sender->sends[1].request.requestID, *id) << "an unchanged resend reuses the identifier";

    rig.sender->sends[1].answer.resume(FeedbackSendResult::accepted());
    rig.executor.runUntilIdle();
    check({false, false, false, "Sent", "Sent. Thanks for helping shape Quorvane!"});
    EXPECT_EQ(rig.draft, FeedbackDraft{}) << "the draft starts over after a success";
    EXPECT_EQ(rig.model.hint(), "What happened, and what did you expect? Steps to reproduce help.");
    EXPECT_EQ(rig.model.detailsSummary(), std::nullopt);
}

TEST(FeedbackFormModelTest, EditsClearTheCopyStatusAndAStoredIdentifier) {
    FormRig rig;
    rig.draft = submissionDraftWith("Hello");
    rig.draft.pendingRequestID = rig.uuids.makeRandom();
    std::string clipboard;
    rig.model.copy([&](const std::string& text) {
        clipboard = text;
        return true;
    });
    EXPECT_EQ(clipboard, "Quorvane feedback \u2014 Report a problem\n\nHello");
    EXPECT_EQ(rig.model.copyStatus(), "Copied. Ready to share.");
    EXPECT_TRUE(rig.draft.pendingRequestID) << "copying is no edit";

    auto edited = rig.draft;
    edited.message += "!";
    rig.model.edit(edited);
    EXPECT_EQ(rig.model.copyStatus(), std::nullopt);
    EXPECT_FALSE(rig.draft.pendingRequestID);

    rig.model.copy([](const std::string&) { return false; });
    EXPECT_EQ(rig.model.copyStatus(), "Couldn\u2019t copy. Please try again.");

    rig.model.edit(submissionDraftWith(std::string(3001, 'a')));
    EXPECT_EQ(rig.model.validationMessage(), "Your feedback is too long. Shorten it before sending.");
    EXPECT_FALSE(rig.model.sendEnabled());
    EXPECT_TRUE(rig.model.copyEnabled());

    auto idea = submissionDraftWith("x");
    idea.category = FeedbackDraft::Category::idea;
    rig.model.edit(idea);
    EXPECT_EQ(rig.model.hint(), "What would make Quorvane better for you?");
}

}  // namespace
}  // namespace quorvane
