#pragma once

#include <QDialog>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "async/Signal.h"
#include "platform/AppVersion.h"

class QLabel;
class QVBoxLayout;

namespace quorvane {

class AppUpdateController;
class SettingsButton;

// Where the open-source notices are: installed beside the program (share/quorvane), else the source
// tree's copy of a developer build.
std::filesystem::path acknowledgementsPath();

// "About Quorvane": the installed version, the acknowledgements, the release on offer and, when the build
// offers updates, the check button and the two automatic settings; the last failure text.
class AppUpdateSettingsView : public QWidget {
public:
    explicit AppUpdateSettingsView(AppUpdateController& updates, QWidget* parent = nullptr);
    void refresh();
    QDialog* acknowledgements() const { return acknowledgements_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppUpdateController& updates_;
    QVBoxLayout* updatePart_;
    QDialog* acknowledgements_ = nullptr;
    Connection subscription_;
};

// The banner that announces an available release with "View update…" and a dismiss button.
class AppUpdateBanner : public QWidget {
public:
    AppUpdateBanner(const AppVersion& release, bool canViewUpdate, std::function<void()> onViewUpdate,
                    std::function<void()> onDismiss, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* row_;
};

// The sheet of the open-source notices, read afresh each time it is built.
class AcknowledgementsDialog : public QDialog {
public:
    explicit AcknowledgementsDialog(QWidget* parent = nullptr);
};

}  // namespace quorvane
