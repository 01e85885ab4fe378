#pragma once

#include <QIcon>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace quorvane {

class ApplicationIconReading;

// The application icons the board draws, looked up through the platform's applications and kept per
// identifier, process and side (icons rarely change while the board is open). Main thread.
class BoardApplicationIcons {
public:
    explicit BoardApplicationIcons(ApplicationIconReading& applications);

    // The icon of a window's application for rows and cards: its desktop entry's icon, else the icon its
    // windows carry, else the null icon.
    QIcon applicationIcon(const std::string& identifier, std::optional<std::int32_t> pid, int side);
    // The icon of a miniature's window label: the icon of the running process when it is that
    // application, else its desktop entry's icon, else the null icon.
    QIcon runningApplicationIcon(const std::string& identifier, std::int32_t pid, int side);

    // The icons the board's widgets use; none (the default) draws every application with our own icon.
    static void setCurrent(BoardApplicationIcons* icons);
    static BoardApplicationIcons* current();

private:
    enum class Order { entryFirst, windowFirst };
    QIcon lookUp(const std::string& identifier, std::optional<std::int32_t> pid, int side, Order order);

    ApplicationIconReading& applications_;
    std::map<std::tuple<std::string, std::int32_t, int, Order>, QIcon> cache_;
};

// The icon of an application for rows and cards (BoardApplicationIcons::applicationIcon), else ours: the
// application's window icon, else the drawn application symbol.
QIcon boardApplicationIcon(const std::string& identifier, std::optional<std::int32_t> pid, int side,
                           bool dark);

// The icon of a miniature's window label; null when none is known (the label then draws its symbol).
QIcon previewWindowIcon(const std::string& identifier, std::int32_t pid, int side);

}  // namespace quorvane
