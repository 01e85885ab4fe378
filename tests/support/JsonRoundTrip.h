#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/JsonCoding.h"

namespace quorvane::testing {

// Encodes `value`, decodes the text back, and checks that the result is equal and encodes to the same
// bytes. Returns the encoded text for further checks.
template <class T>
std::string expectExactRoundTrip(const T& value) {
    const auto encoded = encodeJson(value);
    EXPECT_TRUE(encoded.hasValue()) << message(encoded.error());
    if (!encoded) return {};
    const std::string text = encoded->dump();
    const auto decoded = decodeJsonText<T>(text);
    EXPECT_TRUE(decoded.hasValue()) << message(decoded.error()) << "\n" << text;
    if (!decoded) return text;
    EXPECT_TRUE(*decoded == value) << text;
    EXPECT_EQ(encodeJson(*decoded)->dump(), text);
    return text;
}

// The error of decoding `text` as T; fails the test when it decodes.
template <class T>
JsonCodingError decodingError(std::string_view text) {
    const auto decoded = decodeJsonText<T>(text);
    EXPECT_FALSE(decoded.hasValue()) << text;
    return decoded ? JsonCodingError{} : decoded.error();
}

}  // namespace quorvane::testing
