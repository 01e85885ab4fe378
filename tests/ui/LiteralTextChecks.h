#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>
#include <filesystem>
#include <fstream>

namespace quorvane::testing {

// What the toolkit shows of a text: markup read as markup when it takes the text for rich text (a label on
// automatic format, a tooltip), else the text itself.
inline QString shownText(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Every label and tooltip under `root` whose text quotes `literal` shows it as it is; the number of them.
inline int expectShownLiterally(const QWidget& root, const QString& literal) {
    int quoting = 0;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label && label->text().contains(literal)) {
            ++quoting;
            EXPECT_TRUE(shownText(label->text(), label->textFormat()).contains(literal))
                << "a label shows " << shownText(label->text(), label->textFormat()).toStdString();
        }
        const QString tip = widget->toolTip();
        if (tip.contains(literal) || tip.contains(literal.toHtmlEscaped())) {
            ++quoting;
            EXPECT_TRUE(shownText(tip).contains(literal))
                << "a tooltip shows " << shownText(tip).toStdString();
        }
    }
    return quoting;
}

// The tooltips of a model's cells that quote `literal` show it as it is; the number of them.
inline int expectToolTipsShowLiterally(const QAbstractItemModel& model, const QString& literal) {
    int quoting = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column) {
            const QString tip = model.data(model.index(row, column), Qt::ToolTipRole).toString();
            if (!tip.contains(literal) && !tip.contains(literal.toHtmlEscaped())) continue;
            ++quoting;
            EXPECT_TRUE(shownText(tip).contains(literal))
                << "a cell's tooltip shows " << shownText(tip).toStdString();
        }
    return quoting;
}

// A file whose every opening is counted (inotify), for titles that name it in markup.
class WatchedFile {
public:
    explicit WatchedFile(std::filesystem::path path) : path_(std::move(path)) {
        std::ofstream(path_) << "not an image";
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || ::inotify_add_watch(fd_, path_.c_str(), IN_OPEN | IN_ACCESS) < 0)
            ADD_FAILURE() << "cannot watch " << path_;
    }
    ~WatchedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Openings and reads since the last call.
    std::size_t openings() {
        std::size_t events = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; fd_ >= 0 && (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;
                 at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                ++events;
        return events;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace quorvane::testing
