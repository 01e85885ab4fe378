#include "ui/LiteralText.h"

#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTextDocument>

namespace quorvane {

QLabel* showLiterally(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* makeLiteralLabel(const QString& text, QWidget* parent) {
    auto* label = showLiterally(new QLabel(parent));
    label->setText(text);
    return label;
}

void setLiteralMessage(QMessageBox& box, const QString& text, const QString& informativeText) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // The box makes its informative label on the first non-empty text; a blank one makes it before the
    // real text can be read as markup.
    box.setInformativeText(informativeText.isEmpty() ? QString() : QStringLiteral(" "));
    if (informativeText.isEmpty()) return;
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        showLiterally(label);
        box.setInformativeText(informativeText);
    } else {
        // A toolkit without that label: both texts in the plain one.
        box.setInformativeText(QString());
        box.setText(text + QStringLiteral("\n\n") + informativeText);
    }
}

QString literalToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString literalWindowTitle(const QString& text) {
    QString title = text;
    // A doubled mark stands for the mark itself.
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace quorvane
