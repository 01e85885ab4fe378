#include "platform/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quorvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ShapeCase {
    std::string name;
    Rect rect;
    bool isNull;
    bool isInfinite;
    bool isEmpty;
    Rect standardized;
};

TEST(GeometryTest, ClassifiesAndStandardisesRectangles) {
    const ShapeCase cases[] = {
        {"ordinary", Rect(10, 20, 30, 40), false, false, false, Rect(10, 20, 30, 40)},
        {"negative width", Rect(10, 20, -30, 40), false, false, false, Rect(-20, 20, 30, 40)},
        {"negative height", Rect(10, 20, 30, -40), false, false, false, Rect(10, -20, 30, 40)},
        {"zero width", Rect(10, 20, 0, 40), false, false, true, Rect(10, 20, 0, 40)},
        {"all zero", Rect(), false, false, true, Rect()},
        {"null", Rect::null(), true, false, true, Rect::null()},
        {"infinite", Rect::infinite(), false, true, false, Rect::infinite()},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect.isNull(), c.isNull);
        EXPECT_EQ(c.rect.isInfinite(), c.isInfinite);
        EXPECT_EQ(c.rect.isEmpty(), c.isEmpty);
        EXPECT_EQ(c.rect.standardized(), c.standardized);
    }
}

TEST(GeometryTest, EdgesAreThoseOfTheStandardisedRectangle) {
    const Rect r(10, 20, -30, -40);
    EXPECT_EQ(r.minX(), -20);
    EXPECT_EQ(r.midX(), -5);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), -20);
    EXPECT_EQ(r.midY(), 0);
    EXPECT_EQ(r.maxY(), 20);
    // The infinite rectangle is made of finite numbers, and so are its edges.
    EXPECT_TRUE(std::isfinite(Rect::infinite().maxX()));
    EXPECT_TRUE(std::isinf(Rect::null().minX()));
}

TEST(GeometryTest, EqualityIsExactAndKeepsTheSpecialRectanglesApart) {
    EXPECT_EQ(Rect::null(), Rect::null());
    EXPECT_EQ(Rect::infinite(), Rect::infinite());
    EXPECT_NE(Rect::null(), Rect());
    EXPECT_NE(Rect::infinite(), Rect::null());
    // Exact on the fields: the same area described with a negative size is a different value.
    EXPECT_NE(Rect(10, 0, -10, 5), Rect(0, 0, 10, 5));
    EXPECT_NE(Rect(kNaN, 0, 1, 1), Rect(kNaN, 0, 1, 1));
}

struct PairCase {
    std::string name;
    Rect a;
    Rect b;
    Rect intersection;
    bool intersects;
    bool aContainsB;
};

TEST(GeometryTest, CombinesTwoRectangles) {
    const PairCase cases[] = {
        {"overlapping", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5), true, false},
        {"inside", Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), Rect(2, 3, 4, 5), true, true},
        {"equal", Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), true, true},
        {"touching edges", Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), Rect(10, 0, 0, 10), false, false},
        {"disjoint", Rect(0, 0, 10, 10), Rect(20, 20, 5, 5), Rect::null(), false, false},
        {"negative size standardised", Rect(10, 10, -10, -10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5), true,
         false},
        {"null operand", Rect(0, 0, 10, 10), Rect::null(), Rect::null(), false, false},
        {"null receiver", Rect::null(), Rect(0, 0, 10, 10), Rect::null(), false, false},
        {"infinite receiver", Rect::infinite(), Rect(-5, -5, 10, 10), Rect(-5, -5, 10, 10), true, true},
        {"infinite operand", Rect(0, 0, 10, 10), Rect::infinite(), Rect(0, 0, 10, 10), true, false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        EXPECT_EQ(c.a.contains(c.b), c.aContainsB);
    }
}

TEST(GeometryTest, ContainsPointsOnTheMinimumEdgesOnly) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Point{9.5, 9.5}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
}

TEST(GeometryTest, InsetShrinksOrGrowsAndCollapsesToNull) {
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(2, 3), Rect(2, 3, 6, 14));
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(-1, -1), Rect(-1, -1, 12, 22));
    EXPECT_EQ(Rect(10, 0, -10, 20).insetBy(1, 1), Rect(1, 1, 8, 18));
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(5, 0), Rect(5, 0, 0, 20));
    EXPECT_TRUE(Rect(0, 0, 10, 20).insetBy(6, 0).isNull());
    EXPECT_TRUE(Rect::null().insetBy(-5, -5).isNull());
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(GeometryTest, RectTextUsesTheShortestNumberText) {
    EXPECT_EQ(rectText(Rect(0, 25, 1440, 875)), "{{0, 25}, {1440, 875}}");
    EXPECT_EQ(rectText(Rect(-10.5, 0.25, 100.125, 1e-3)), "{{-10.5, 0.25}, {100.125, 0.001}}");
}

}  // namespace
}  // namespace quorvane
