#include "ui/PopupAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

namespace quorvane {
namespace {

// The application's accessibility interface, whose children are Qt's own (every top-level window but
// popups and the desktop) followed by the popup windows that are open.
class AccessibleApplicationWithPopups final : public QAccessibleApplication {
public:
    int childCount() const override { return static_cast<int>(roots().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || child->object() == nullptr) return -1;
        return static_cast<int>(roots().indexOf(child->object()));
    }
    QAccessibleInterface* child(int index) const override {
        const QObjectList list = roots();
        if (index < 0 || index >= list.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(list.at(index));
    }

private:
    static QObjectList roots() {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop) continue;
            if (window->type() == Qt::Popup && !window->isVisible()) continue;
            if (QAccessibleInterface* root = window->accessibleRoot(); root != nullptr && root->object())
                list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface* popupExposingApplicationFactory(const QString&, QObject* object) {
    if (object != nullptr && object == QCoreApplication::instance())
        return new AccessibleApplicationWithPopups;
    return nullptr;
}

}  // namespace

void exposeOpenPopupsToAccessibility() {
    QAccessible::installFactory(popupExposingApplicationFactory);
}

}  // namespace quorvane
