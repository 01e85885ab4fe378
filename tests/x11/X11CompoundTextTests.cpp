#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/x11/X11CompoundText.h"
#include "platform/x11/X11Text.h"

// COMPOUND_TEXT, as xterm and other older clients write it to WM_NAME. The bytes of each segment are what
// Xlib writes for the text (Xutf8TextListToTextProperty) where it writes such a segment, and the texts are
// what Xlib reads in the bytes (Xutf8TextPropertyToTextList); the extended segments Xlib does not read
// were checked against iconv.
namespace quorvane {
namespace {

std::string marks(std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += "\xEF\xBF\xBD";
    return text;
}

TEST(X11CompoundTextTest, EveryCharacterSetBecomesUtf8) {
    struct Case {
        std::string what;
        std::string bytes;
        std::string utf8;
    };
    const std::vector<Case> cases{
        {"ASCII", "plain text", "plain text"},
        {"Latin-1 and UTF-8 segments, as xterm writes them",
         "Gr\xFC\xDF"
         "e \x1B%G\xE2\x80\x93\x1B%@ ok \x1B%G\xE2\x98\x83\x1B%@",
         "Grüße – ok ☃"},
        {"Latin-1 right half designated", "\x1B-A\xE9t\xE9", "été"},
        {"Cyrillic, as xterm writes its title in a UTF-8 locale", "\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2 ct",
         "Привет ct"},
        {"the other right halves of ISO 8859",
         "\x1B-B\xB1\xBA \x1B-C\xA6\xDE \x1B-D\xA2\xBC \x1B-F\xC1\xEB \x1B-G\xC7 \x1B-H\xE0 \x1B-M\xDD\xFD "
         "\x1B-V\xA1 \x1B-T\xA1 \x1B-Y\xA1 \x1B-_\xA1 \x1B-b\xA4\xBD \x1B-f\xA1",
         "ąş ĤŜ ĸŧ Αλ ا א İı Ą ก ” Ḃ €œ Ą"},
        {"JIS X 0201 Roman in GL, Katakana in GR and in GL",
         "\x1B(J\x5C\x7E\x1B(B \x1B)I\xB6\xC0\xB6\xC5 \x1B(I\x36\x40", "¥‾ ｶﾀｶﾅ ｶﾀ"},
        {"a title of several scripts, as Xlib writes it: JIS X 0208, GB 2312 and KS C 5601 in GL",
         "\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2 \x1B$(BF|K\x5C"
         "8l\x1B(B \x1B$(BCfJ8\x1B$(A1jLb\x1B(B \x1B$(CGQ19>n\x1B(B \x1B)I\xB6\xC0\xB6\xC5 \x1B-b\xA4 "
         "\x1B-F\xC5\xEB\xEB \x1B-A\xA5",
         "Привет 日本語 中文标题 한국어 ｶﾀｶﾅ € Ελλ ¥"},
        {"JIS X 0208, GB 2312 and KS C 5601 in GR",
         "\x1B$)B\xC6\xFC\xCB\xDC \x1B$)A\xD6\xD0\xCE\xC4 \x1B$)C\xC7\xD1", "日本 中文 한"},
        {"JIS X 0212", "\x1B$(D\x22\x2F\x30\x21", "˘丂"},
        {"extended segments",
         "a\x1B%/2\x80\x8B"
         "big5-0\x02\xA4\xA4\xA4\xE5"
         "b\x1B%/2\x80\x8Agbk-0\x02\x81\x40\xD6\xD0"
         "c\x1B%/1\x80\x8DISO8859-15\x02\xA4\xBD"
         "d\x1B%/0\x80\x89utf-8\x02\xE2\x98\x83"
         "e\x1B%/1\x80\x8Dkoi8-r\x02\xF0\xD2\xC9\xD7\xC5\xD4",
         "a中文b丂中c€œd☃eПривет"},
        {"sets not known here, one mark per character",
         "\x1B(Z12\x1B(B \x1B-Z\xA0\xFF \x1B$(E\x30\x21\x30\x22\x1B(B \x1B$(a\x21\x21\x21\x22\x22\x22\x1B(B "
         "ok",
         marks(2) + " " + marks(2) + " " + marks(2) + " " + marks(2) + " ok"},
        {"a set whose characters' length is not known here, one mark for its text",
         "\x1B$(p\x21\x21\x21\x21\x21\x21\x1B(B ok", marks(1) + " ok"},
        {"characters their set leaves out", "\x1B-C\xA5 \x1B)I\xE0\xA0\xFF \x1B$(B\x2F\x21",
         marks(1) + " " + marks(3) + " " + marks(1)},
        {"an extended segment of an encoding not known here",
         "a\x1B%/2\x80\x8Bx-none\x02\xA1\xA2\xA3\xA4"
         "b\x1B%/0\x80\x8Bx-none\x02\xA1\xA2\xA3\xA4"
         "c",
         "a" + marks(2) + "b" + marks(1) + "c"},
        {"an extended segment without its encoding's name",
         "a\x1B%/1\x80\x83"
         "xyzb",
         "a" + marks(1) + "b"},
        {"an extended segment longer than the text",
         "a\x1B%/2\x80\x8B"
         "big5-0\x02\xA4\xA4\xA4",
         "a中" + marks(1)},
        {"a two-octet character broken by a space", "\x1B$(B\x30 \x30\x21", marks(1) + " 亜"},
        {"a UTF-8 segment that never ends", "open \x1B%G\xE2\x98\x83", "open ☃"},
        {"invalid UTF-8 in a segment", "\x1B%Gok\xFF\x1B%@", "ok" + marks(1)},
        {"control characters", "bell \x07 rings\x7F\x85", "bell " + marks(1) + " rings" + marks(2)},
        {"direction changes",
         "\x9B"
         "1]left\x9B]",
         "left"},
        {"the encoding's version", "\x1B#!0ver\x1B# 1sion", "version"},
        {"an unknown escape", "a\x1B#5b", "a" + marks(1) + "b"},
        {"an escape before what is no escape sequence", "a\x1B\xE9", "a" + marks(1) + "é"},
    };
    for (const auto& c : cases) EXPECT_EQ(compoundTextToUtf8(c.bytes), c.utf8) << c.what;
}

// A property read only in part ends in the middle of a character, a sequence or a segment: what the cut
// left incomplete is dropped; in a text that is whole, it is a mark.
TEST(X11CompoundTextTest, WhatTheEndCutsShortIsDroppedWhenTheTextWasCut) {
    struct Cut {
        std::string what;
        std::string bytes;
        std::string cut;
        std::string whole;
    };
    const std::vector<Cut> cases{
        {"in a UTF-8 segment, one mark per octet as in UTF-8 text", "a\x1B%G\xE2\x98", "a", "a" + marks(2)},
        {"in an escape sequence", "a\x1B%", "a", "a" + marks(1)},
        {"in a two-octet character", "ok \x1B$)B\xC6\xFC\xCB", "ok 日", "ok 日" + marks(1)},
        {"in an extended segment's text",
         "ok \x1B%/2\x80\x8B"
         "big5-0\x02\xA4\xA4\xA4",
         "ok 中", "ok 中" + marks(1)},
        {"in an extended segment's name",
         "ok \x1B%/2\x80\x8B"
         "big5",
         "ok ", "ok " + marks(1)},
        {"in an extended segment's length", "ok \x1B%/2\x80", "ok ", "ok " + marks(1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compoundTextToUtf8(c.bytes, true), c.cut) << c.what;
        EXPECT_EQ(compoundTextToUtf8(c.bytes, false), c.whole) << c.what;
    }
}

// Whatever a client writes, the decoder reads only the bytes it was given and gives valid UTF-8. Each
// text lies in a block of its own size, so that the address sanitizer sees a read beyond it.
TEST(X11CompoundTextTest, AnyBytesGiveValidUtf8WithinTheirBounds) {
    const auto check = [](std::string_view bytes) {
        const auto block = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), block.get());
        for (const bool cut : {false, true}) {
            const std::string text = compoundTextToUtf8(std::string_view(block.get(), bytes.size()), cut);
            ASSERT_EQ(validUtf8(text), text);
        }
    };
    const std::string every =
        "a\x1B-L\xBF\xE0\x1B$(BF|\x1B$)A\xD6\xD0\x1B)I\xB6\x1B(J\x5C\x1B%G\xE2\x98\x83\x1B%@"
        "\x1B%/2\x80\x8B"
        "big5-0\x02\xA4\xA4\xA4\xE5\x1B%/1\x80\x8Dkoi8-r\x02\xF0\xD2\x9B"
        "1]\x1B#!0\x1B$(p\x21\x21";
    for (std::size_t size = 0; size <= every.size(); ++size) check(std::string_view(every).substr(0, size));

    // Random texts of the octets that mean something here.
    const std::string octets = "\x1B\x9B\x02\x80\x8B\xA0\xA4\xB0\xC6\xFF\x21\x30\x7F $()-%/#GB@AL0I2]";
    std::mt19937 random(76);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 24, '\0');
        for (char& c : bytes) c = octets[random() % octets.size()];
        check(bytes);
    }
}

}  // namespace
}  // namespace quorvane
