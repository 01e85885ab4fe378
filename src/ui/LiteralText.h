#pragma once

class QLabel;
class QMessageBox;
class QString;
class QWidget;

namespace quorvane {

// Texts of other programs, of files and of the user (window titles, class and application names, project
// names, file names, error lines that quote them) are shown as they are, never read as markup: a title
// like "<img src=/dev/zero>" must not make the toolkit load a file, and "&#47;" must not draw a slash.

// Sets the label to plain text; returns it.
QLabel* showLiterally(QLabel* label);
// A plain-text label, its format set before its text.
QLabel* makeLiteralLabel(const QString& text, QWidget* parent = nullptr);

// Sets a message box's text and informative text, both plain.
void setLiteralMessage(QMessageBox& box, const QString& text, const QString& informativeText);

// A tooltip that shows `text` as it is: the toolkit reads a tooltip that looks like markup as markup, so
// such a text is escaped into a paragraph of its own.
QString literalToolTip(const QString& text);

// `literalToolTip` of `text` broken into lines of a readable width (at most 60 average characters of the
// tooltip font), at spaces where it can: the toolkit shows a plain tooltip on one line however long.
QString wrappedLiteralToolTip(const QString& text);

// A window title that shows `text` as it is: the toolkit takes "[*]" in a title for the place of its
// modified-window mark and drops it.
QString literalWindowTitle(const QString& text);

}  // namespace quorvane
