// A plain Qt Widgets window for the X tests: Qt's own X platform plugin decides its properties, hints and
// border. The first argument is the window's title.
#include <QApplication>
#include <QString>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Qt window"));
    window.resize(360, 240);
    window.show();
    return QApplication::exec();
}
