#include "ui/LiteralText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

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

QString wrappedLiteralToolTip(const QString& text) {
    const QFont font = QToolTip::font();
    const qreal width = QFontMetricsF(font).averageCharWidth() * 60;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines.push_back(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // The space a line broke at ends it; it is not shown.
            while (part.size() > 0 && part.back().isSpace()) part.chop(1);
            lines.push_back(part);
        }
        layout.endLayout();
    }
    return literalToolTip(lines.join(QLatin1Char('\n')));
}

QString literalWindowTitle(const QString& text) {
    QString title = text;
    // A doubled mark stands for the mark itself.
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace quorvane
