#include "ui/board/BoardApplicationIcons.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <filesystem>
#include <system_error>

#include "platform/ApplicationIconReading.h"
#include "ui/board/QtBoardDesign.h"

namespace quorvane {
namespace {

BoardApplicationIcons* currentIcons = nullptr;

// Icon files are small; anything larger is not an icon worth reading.
constexpr std::uintmax_t maximumIconFileSize = 4 * 1024 * 1024;
// More cached icons than a board shows at once start the cache afresh.
constexpr std::size_t maximumCachedIcons = 512;

QIcon windowIcon(const ApplicationIconPixels& pixels) {
    const QImage image(reinterpret_cast<const uchar*>(pixels.argb.data()), pixels.width, pixels.height,
                       pixels.width * 4, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image.copy()));
}

// A file path is read as an image only when it is a regular file of icon size, with sides of at most
// the window icons' bound; a name is looked up in the icon theme.
QIcon entryIcon(const std::string& icon) {
    if (!icon.starts_with('/')) return QIcon::fromTheme(QString::fromStdString(icon));
    std::error_code error;
    const std::filesystem::path path(icon);
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > maximumIconFileSize || error)
        return {};
    QImageReader reader(QString::fromStdString(icon));
    const QSize size = reader.size();
    if (size.isValid() &&
        (size.width() > maximumApplicationIconSide || size.height() > maximumApplicationIconSide))
        reader.setScaledSize(
            size.scaled(maximumApplicationIconSide, maximumApplicationIconSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

BoardApplicationIcons::BoardApplicationIcons(ApplicationIconReading& applications)
    : applications_(applications) {}

QIcon BoardApplicationIcons::applicationIcon(const std::string& identifier, std::optional<std::int32_t> pid,
                                             int side) {
    return lookUp(identifier, pid, side, Order::entryFirst);
}

QIcon BoardApplicationIcons::runningApplicationIcon(const std::string& identifier, std::int32_t pid,
                                                    int side) {
    return lookUp(identifier, pid, side, Order::windowFirst);
}

QIcon BoardApplicationIcons::lookUp(const std::string& identifier, std::optional<std::int32_t> pid, int side,
                                    Order order) {
    auto key = std::make_tuple(identifier, pid.value_or(0), side, order);
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
    const ApplicationIconSources sources = applications_.applicationIcon(identifier, pid, side);
    QIcon fromWindow = sources.windowIcon ? windowIcon(*sources.windowIcon) : QIcon();
    QIcon fromEntry = sources.entryIcon ? entryIcon(*sources.entryIcon) : QIcon();
    QIcon icon = order == Order::entryFirst ? (fromEntry.isNull() ? fromWindow : fromEntry)
                                            : (fromWindow.isNull() ? fromEntry : fromWindow);
    if (cache_.size() >= maximumCachedIcons) cache_.clear();
    cache_.emplace(std::move(key), icon);
    return icon;
}

void BoardApplicationIcons::setCurrent(BoardApplicationIcons* icons) {
    currentIcons = icons;
}

BoardApplicationIcons* BoardApplicationIcons::current() {
    return currentIcons;
}

QIcon boardApplicationIcon(const std::string& identifier, std::optional<std::int32_t> pid, int side,
                           bool dark) {
    QIcon icon;
    if (auto* icons = BoardApplicationIcons::current()) icon = icons->applicationIcon(identifier, pid, side);
    if (icon.isNull()) icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = boardSymbolIcon(BoardSymbol::appFill, qtColor(boardColor(BoardPaletteRole::secondary, dark)));
    return icon;
}

QIcon previewWindowIcon(const std::string& identifier, std::int32_t pid, int side) {
    auto* icons = BoardApplicationIcons::current();
    return icons ? icons->runningApplicationIcon(identifier, pid, side) : QIcon();
}

}  // namespace quorvane
