// A window with the settings window's chrome for the X tests: a field and a button on a background that
// moves the window, registered with the front window level. The first argument is the title.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/settings/SettingsWindowChrome.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Settings window"));
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLineEdit(&window));
    column->addWidget(new QPushButton(QStringLiteral("Button"), &window));
    column->addStretch();
    quorvane::configureSettingsWindow(window);
    window.show();
    return QApplication::exec();
}
