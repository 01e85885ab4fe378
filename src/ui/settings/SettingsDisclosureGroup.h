#pragma once

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace quorvane {

class SettingsButton;

// A collapsible section: a full-width header row (chevron, label) that flips it open and closed, and
// its content, indented by 28 pt, built each time it opens and destroyed when it closes. Starts
// collapsed.
class SettingsDisclosureGroup : public QWidget {
public:
    SettingsDisclosureGroup(QWidget* label, std::function<QWidget*()> makeContent, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    SettingsButton* header() const { return header_; }
    // The content widget while expanded; none while collapsed.
    QWidget* content() const { return content_; }

private:
    SettingsButton* header_;
    QWidget* chevron_;
    QVBoxLayout* layout_;
    std::function<QWidget*()> makeContent_;
    QWidget* content_ = nullptr;
    bool expanded_ = false;
    void refreshHeader();
};

}  // namespace quorvane
