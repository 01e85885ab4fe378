// The shortcut recorder for the X tests: one window with the recorder field, beside one project hot key
// (super + 1) registered through the production shortcut controller, which stands aside while the field
// records. It prints "recording", "ended", "recorded <chord> <key code>" and "switched" as they happen;
// "record" (stdin) gives the field the focus; it exits at the end of its input.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <string>

#include "XClientLines.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/x11/SystemHotKeys.h"
#include "platform/x11/SystemKeyboardLayout.h"
#include "platform/x11/X11Keyboard.h"
#include "shortcuts/GlobalShortcutController.h"
#include "shortcuts/GlobalShortcutRegistrar.h"
#include "ui/QtMainExecutor.h"
#include "ui/projects/ShortcutRecorderField.h"

namespace {

using namespace quorvane;
using xclient::say;

class PrintingSwitcher final : public GlobalShortcutProjectSwitching {
public:
    Task<void> switchProject(ProjectID, std::optional<WindowIdentifier>,
                             std::shared_ptr<GeometryWriteLease>) override {
        say("switched");
        co_return;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QtMainExecutor main(application);
    auto keyboard = X11Keyboard::connect(main, std::nullopt, std::chrono::seconds(5));
    if (!keyboard) return 2;
    SystemHotKeys hotKeys(**keyboard);
    SystemKeyboardLayout layout(**keyboard);
    SystemUuidGenerator uuids;
    VirtualProject project;
    project.id = ProjectID{"one"};
    project.name = "One";
    project.symbolName = "folder.fill";
    project.shortcut = ShortcutChord{18, ShortcutModifiers::command(), "1"};
    auto shortcuts = GlobalShortcutController::create(
        {project}, std::make_shared<PrintingSwitcher>(),
        std::make_shared<GlobalShortcutRegistrar>(hotKeys, main, uuids), uuids);
    shortcuts->registerAll();
    if (!shortcuts->diagnostics().empty()) return 3;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Recorder"));
    window.resize(320, 110);
    // The focus starts elsewhere, as on the projects page.
    auto* other = new QLineEdit(&window);
    other->setGeometry(50, 10, 220, 26);
    auto* field = new ShortcutRecorderField(std::nullopt, layout, &window);
    field->setGeometry(50, 60, 220, 30);
    field->setOnRecordingChange([&](bool recording) {
        if (recording) {
            shortcuts->suspendForRecording();
        } else {
            shortcuts->resumeAfterRecording();
        }
        say(recording ? "recording" : "ended");
    });
    field->setOnChange([](const std::optional<ShortcutChord>& chord) {
        if (chord) say("recorded " + chord->displayString() + " " + std::to_string(chord->keyCode));
    });
    window.show();

    const auto input = xclient::onEachLine([&](const std::string& line) {
        if (line != "record") return;
        window.activateWindow();
        field->setFocus(Qt::MouseFocusReason);
        say(field->holdsKeyboardGrab() ? "grabbed" : "not grabbed");
    });
    say("ready");
    return QApplication::exec();
}
