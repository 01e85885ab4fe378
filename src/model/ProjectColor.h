/*
 * Pairs each project colour with its stored name, in the table form that the enum's raw value
 * support works with.
 */
#pragma once

#include <type_traits>

#include "model/RawValueEnum.h"

namespace quorvane {

// A project's colour, stored as its name.
enum class ProjectColor { blue, indigo, orange, green, mint, purple, pink, red };

// The type_identity argument only selects this overload by enum type. A new colour needs an entry
// here and a higher count.
constexpr RawValueTable<ProjectColor, 8> rawValueTable(std::type_identity<ProjectColor>) {
    return {"ProjectColor",
            {{{ProjectColor::blue, "blue"},
              {ProjectColor::indigo, "indigo"},
              {ProjectColor::orange, "orange"},
              {ProjectColor::green, "green"},
              {ProjectColor::mint, "mint"},
              {ProjectColor::purple, "purple"},
              {ProjectColor::pink, "pink"},
              {ProjectColor::red, "red"}}}};
}

}  // namespace quorvane
