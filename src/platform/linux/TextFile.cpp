/*
 * Reads a file whole, in binary mode so that its bytes stay unchanged.
 */
#include "platform/linux/TextFile.h"

#include <fstream>
#include <sstream>

namespace quorvane {

std::optional<std::string> readTextFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file sets failbit on `text` alone, so it gives an empty string.
    if (file.bad()) return std::nullopt;
    return std::move(text).str();
}

}  // namespace quorvane
