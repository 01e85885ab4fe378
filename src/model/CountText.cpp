/*
 * Joins number, space and noun; only exactly 1 takes the singular, so -1 takes the plural.
 */
#include "model/CountText.h"

namespace quorvane {

std::string countText(std::int64_t count, std::string_view singular, std::string_view plural) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? singular : plural;
    return text;
}

}  // namespace quorvane
