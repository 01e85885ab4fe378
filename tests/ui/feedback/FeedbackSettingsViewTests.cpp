#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "../settings/SettingsWidgetTestSupport.h"
#include "async/ManualExecutor.h"
#include "platform/sim/SimHttpsPosting.h"
#include "platform/sim/SimUuidGenerator.h"
#include "support/PendingFeedbackSender.h"
#include "ui/AppearancePalette.h"
#include "ui/models/HTTPFeedbackClient.h"
#include "ui/settings/FeedbackSettingsView.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsSlidingSwitcher.h"
#include "ui/settings/SettingsToggleRow.h"

// The feedback form offscreen: what each submission state enables and says, the red limit text, the copy
// status, and grabs of every state in both appearances.
namespace quorvane {
namespace {

struct FormRig {
    FormRig() {
        auto* layout = new QVBoxLayout(&host);
        view = new FeedbackSettingsView(
            draft, sender,
            FeedbackSettingsView::Environment{
                executor, uuids, [] { return FeedbackAppDetails::make("1.4", "87", "Debian GNU/Linux 12"); },
                [this](const std::string& text) {
                    clipboard = text;
                    return true;
                }},
            &host);
        layout->addWidget(view);
        host.show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    ~FormRig() {
        // Closing the form cancels a send under way; its task ends on the executor.
        delete view;
        executor.runUntilIdle();
    }

    void type(const QString& text) {
        view->editor()->setPlainText(text);
        executor.runUntilIdle();
    }
    void answer(FeedbackSendResult result) {
        sender->sends.back().answer.resume(result);
        executor.runUntilIdle();
        QApplication::processEvents();
    }

    QApplication& application = settingsTestApplication();
    ManualExecutor executor;
    SimUuidGenerator uuids;
    std::shared_ptr<PendingFeedbackSender> sender = std::make_shared<PendingFeedbackSender>();
    FeedbackDraft draft;
    std::string clipboard;
    QWidget host;
    FeedbackSettingsView* view = nullptr;
};

struct Appearance {
    bool picker, editor, detailsSwitch, copy, send;
    QString sendTitle;
    QString status;  // empty: hidden
};

void expectAppearance(const FeedbackSettingsView& view, const Appearance& e) {
    EXPECT_EQ(view.typePicker()->isEnabled(), e.picker);
    EXPECT_EQ(view.editor()->isEnabled(), e.editor);
    EXPECT_EQ(view.detailsSwitch()->isEnabled(), e.detailsSwitch);
    EXPECT_EQ(view.copyButton()->isEnabled(), e.copy);
    EXPECT_EQ(view.sendButton()->isEnabled(), e.send);
    EXPECT_TRUE(view.doneButton()->isEnabled());
    EXPECT_EQ(view.sendButton()->text(), e.sendTitle);
    EXPECT_EQ(view.statusLabel()->isVisible(), !e.status.isEmpty());
    if (!e.status.isEmpty()) {
        EXPECT_TRUE(view.statusLabel()->text().endsWith(e.status))
            << view.statusLabel()->text().toStdString();
    }
}

TEST(FeedbackSettingsViewTest, EachSubmissionStateEnablesAndSaysItsOwnThings) {
    FormRig rig;
    expectAppearance(*rig.view, {true, true, true, false, false, "Send feedback", {}});
    rig.type(QStringLiteral(" \n "));
    expectAppearance(*rig.view, {true, true, true, false, false, "Send feedback", {}});
    EXPECT_FALSE(rig.view->validationLabel()->isVisible());

    rig.type(QStringLiteral("It froze when I switched projects."));
    QTest::mouseClick(rig.view->detailsSwitch()->toggle(), Qt::LeftButton);
    EXPECT_TRUE(rig.draft.includesAppDetails);
    EXPECT_EQ(rig.view->detailsLabel()->text(), QStringLiteral("Quorvane 1.4 (87)\nDebian GNU/Linux 12"));
    expectAppearance(*rig.view, {true, true, true, true, true, "Send feedback", {}});

    QTest::mouseClick(rig.view->sendButton(), Qt::LeftButton);
    rig.executor.runUntilIdle();
    expectAppearance(*rig.view, {false, false, false, true, false, "Sending…", "Sending feedback…"});
    ASSERT_EQ(rig.sender->sends.size(), 1u);
    EXPECT_EQ(rig.sender->sends[0].request.appVersion, "1.4 (87)");
    const auto id = rig.draft.pendingRequestID;

    rig.answer(FeedbackSendResult::failed(FeedbackError::unavailable));
    expectAppearance(*rig.view, {true, true, true, true, true, "Send feedback",
                                 "Feedback couldn’t be sent. Check your connection and try again."});
    // Return in the editor starts a new line; outside it, it sends again with the same identifier.
    QTest::keyClick(rig.view->editor(), Qt::Key_Return);
    EXPECT_EQ(rig.sender->sends.size(), 1u);
    EXPECT_NE(rig.draft.message.find('\n'), std::string::npos);
    rig.view->copyButton()->setFocus();
    QTest::keyClick(rig.view->copyButton(), Qt::Key_Return);
    rig.executor.runUntilIdle();
    ASSERT_EQ(rig.sender->sends.size(), 2u);
    EXPECT_EQ(rig.sender->sends[1].request.requestID, *id);

    rig.answer(FeedbackSendResult::accepted());
    expectAppearance(*rig.view,
                     {false, false, false, false, false, "Sent", "Sent. Thanks for helping shape Quorvane!"});
    EXPECT_EQ(rig.draft, FeedbackDraft{});
    EXPECT_TRUE(rig.view->editor()->toPlainText().isEmpty());
    EXPECT_FALSE(rig.view->detailsLabel()->isVisible());
    EXPECT_EQ(rig.view->hintLabel()->text(),
              QStringLiteral("What happened, and what did you expect? Steps to reproduce help."));
}

TEST(FeedbackSettingsViewTest, OverTheLimitShowsRedTextAndCopyingStillWorksUntilTheNextEdit) {
    FormRig rig;
    rig.type(QString(3001, QLatin1Char('a')));
    EXPECT_TRUE(rig.view->validationLabel()->isVisible());
    EXPECT_EQ(rig.view->validationLabel()->text(),
              QStringLiteral("Your feedback is too long. Shorten it before sending."));
    const QColor red = rig.view->validationLabel()->palette().color(QPalette::WindowText);
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.green(), 100);
    EXPECT_FALSE(rig.view->sendButton()->isEnabled());

    QTest::mouseClick(rig.view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(rig.clipboard.size(), std::string("Quorvane feedback — Report a problem\n\n").size() + 3001);
    EXPECT_EQ(rig.view->copyStatusLabel()->text(), QStringLiteral("Copied. Ready to share."));
    EXPECT_TRUE(rig.view->copyStatusLabel()->isVisible());

    QTest::keyClick(rig.view->editor(), Qt::Key_B);
    EXPECT_FALSE(rig.view->copyStatusLabel()->isVisible());
    EXPECT_EQ(rig.view->copyStatusLabel()->text(), QString());

    rig.type(QString(3000, QLatin1Char('a')));
    EXPECT_FALSE(rig.view->validationLabel()->isVisible());
    EXPECT_TRUE(rig.view->sendButton()->isEnabled());
}

TEST(FeedbackSettingsViewTest, ClosingTheFormCancelsItsSendAndKeepsTheDraft) {
    FormRig rig;
    rig.type(QStringLiteral("Hello"));
    QTest::mouseClick(rig.view->sendButton(), Qt::LeftButton);
    rig.executor.runUntilIdle();
    const auto id = rig.draft.pendingRequestID;
    delete rig.view;
    rig.view = nullptr;
    rig.executor.runUntilIdle();
    EXPECT_EQ(rig.draft.message, "Hello");
    EXPECT_EQ(rig.draft.pendingRequestID, id);
}

// The form over the client the application builds from the build's service address: without one it says
// that sending is not set up, keeps copying and never offers Send (Return posts nothing either); with one
// it offers both.
TEST(FeedbackSettingsViewTest, WithoutAServiceAddressOnlyCopyingIsOfferedAndTheNoteSaysSo) {
    settingsTestApplication();
    struct Case {
        const char* address;
        bool sends;
        const char* note;
    };
    for (const Case c : {Case{"", false, FeedbackFormModel::notSetUpNote},
                         Case{"http://feedback.example", false, FeedbackFormModel::notSetUpNote},
                         Case{"https://feedback.example/api", true, FeedbackFormModel::reviewNote}}) {
        SCOPED_TRACE(c.address);
        ManualExecutor executor;
        SimUuidGenerator uuids;
        SimHttpsPosting https;
        FeedbackDraft draft{.category = FeedbackDraft::Category::other,
                            .message = "Hello",
                            .includesAppDetails = false,
                            .pendingRequestID = std::nullopt};
        std::string clipboard;
        auto client =
            std::make_shared<HTTPFeedbackClient>(HTTPFeedbackClient::serviceBaseURL(c.address), https);
        FeedbackSettingsView view(draft, client,
                                  {executor, uuids, [] { return FeedbackAppDetails{}; },
                                   [&clipboard](const std::string& text) {
                                       clipboard = text;
                                       return true;
                                   }});
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        EXPECT_EQ(view.noteLabel()->text().toStdString(), c.note);
        EXPECT_TRUE(view.noteLabel()->isVisible());
        EXPECT_EQ(view.sendButton()->isEnabled(), c.sends);
        EXPECT_TRUE(view.copyButton()->isEnabled());
        QTest::mouseClick(view.copyButton(), Qt::LeftButton);
        EXPECT_NE(clipboard.find("Hello"), std::string::npos);

        view.copyButton()->setFocus();
        QTest::keyClick(view.copyButton(), Qt::Key_Return);
        executor.runUntilIdle();
        EXPECT_EQ(https.posts.size(), c.sends ? 1u : 0u);
        if (!https.posts.empty()) {
            https.answer(0, HttpsPostResult::failed());
            executor.runUntilIdle();
        }
        if (!c.sends) {
            EXPECT_FALSE(view.statusLabel()->isVisible()) << view.statusLabel()->text().toStdString();
            EXPECT_FALSE(view.sendButton()->isEnabled());
        }
    }
}

TEST(FeedbackSettingsViewTest, GrabsOfEveryStateInBothAppearances) {
    const QString folder = qEnvironmentVariableIsSet("QV_SETTINGS_GRABS")
                               ? qEnvironmentVariable("QV_SETTINGS_GRABS")
                               : QDir::current().filePath(QStringLiteral("settings-grabs"));
    QDir().mkpath(folder);
    settingsTestApplication();
    // The application's palette follows the appearance, as the application sets it.
    for (const bool dark : {false, true}) {
        const char* scheme = dark ? "dark" : "light";
        QApplication::setPalette(appearancePalette(dark));
        for (const char* state : {"idle", "sending", "sent", "failed"}) {
            FormRig rig;
            rig.type(QStringLiteral("The board hides windows of the active project after a display change."));
            if (std::string_view(state) != "idle") {
                QTest::mouseClick(rig.view->sendButton(), Qt::LeftButton);
                rig.executor.runUntilIdle();
            }
            if (std::string_view(state) == "sent") rig.answer(FeedbackSendResult::accepted());
            if (std::string_view(state) == "failed")
                rig.answer(FeedbackSendResult::failed(FeedbackError::rateLimited));
            QApplication::processEvents();
            const QImage image = rig.host.grab().toImage();
            EXPECT_GE(image.width(), 540);
            EXPECT_TRUE(
                image.save(QDir(folder).filePath(QStringLiteral("feedback-%1-%2.png").arg(state, scheme))));
        }
    }
}

}  // namespace
}  // namespace quorvane
