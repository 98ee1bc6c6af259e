/*
 * Checks TypedFindsName, which compares what a user typed with a stored name in which '?' may
 * stand for a lost letter. Each case pairs the two texts with one of four rule sets, and a single
 * parameterized test runs them all. The filter rules ignore case and the path rules respect it.
 */
#include <gtest/gtest.h>

#include "scan/TypedNameMatch.h"

namespace {

using Text = TypedNameRules::Text;

// The first flag ignores case: "img_0105" finds "?MG_0105.JPG" here but not under PATH.
constexpr TypedNameRules FILTER{Text::Part, true, false};
constexpr TypedNameRules FILTER_PATTERN{Text::Pattern, true, false};
constexpr TypedNameRules PATH{Text::Whole, false, false};
constexpr TypedNameRules PATH_PATTERN{Text::Pattern, false, true};

struct MatchCase {
    const char* typed;
    const char* name;
    TypedNameRules rules;
    bool finds;
};

class TypedNames : public testing::TestWithParam<MatchCase> {};

TEST_P(TypedNames, FindTheLostLetterAsAnyCharacter) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(TypedFindsName(c.typed, c.name, c.rules), c.finds) << c.typed << " ~ " << c.name;
}

// A part may sit anywhere in the name, but a pattern must cover all of it: "IMG_0105" fails as a
// pattern because ".JPG" is left over. A '?' in the name never stands for a slash, as
// "/DCIM/100CANON/" shows. A typed '?' takes a whole character, not a byte, so it covers the two
// bytes C3 A9. Empty typed text finds any name under FILTER.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNames,
    testing::Values(
        // The lost letter takes any one typed character, in a part or a pattern alike.
        MatchCase{"IMG_0105", "?MG_0105.JPG", FILTER, true},
        MatchCase{"img_0105", "?MG_0105.JPG", FILTER, true},
        MatchCase{"XMG", "?MG_0105.JPG", FILTER, true},
        MatchCase{"IMG_0106", "?MG_0105.JPG", FILTER, false},
        MatchCase{"*0105.JPG", "?MG_0105.JPG", FILTER_PATTERN, true},
        MatchCase{"IMG_*.JPG", "?MG_0105.JPG", FILTER_PATTERN, true},
        MatchCase{"[I]MG_0105.JPG", "?MG_0105.JPG", FILTER_PATTERN, true},
        MatchCase{"IMG_0105", "?MG_0105.JPG", FILTER_PATTERN, false},
        MatchCase{"/DCIM/100CANON/IMG_0105.JPG", "/DCIM/100CANON/?MG_0105.JPG", PATH, true},
        MatchCase{"/DCIM/101CANON/IMG_0201.JPG", "/DCIM/?01CANON/?MG_0201.JPG", PATH, true},
        MatchCase{"/DCIM/100CANON/_MG_0105.JPG", "/DCIM/100CANON/?MG_0105.JPG", PATH, true},
        MatchCase{"/DCIM/100CANON/IMG_0106.JPG", "/DCIM/100CANON/?MG_0105.JPG", PATH, false},
        MatchCase{"/DCIM/100CANON/img_0105.jpg", "/DCIM/100CANON/?MG_0105.JPG", PATH, false},
        MatchCase{"/DCIM/*/IMG_0105.JPG", "/DCIM/100CANON/?MG_0105.JPG", PATH_PATTERN, true},
        MatchCase{"/DCIM/*IMG_0105.JPG", "/DCIM/100CANON/?MG_0105.JPG", PATH_PATTERN, false},
        MatchCase{"/DCIM/100CANON/", "/DCIM/100CANON?", PATH, false},
        // Names without '?' match as before.
        MatchCase{"IMG_0105", "IMG_0105.JPG", FILTER, true},
        MatchCase{"XMG", "IMG_0105.JPG", FILTER, false},
        MatchCase{"away", "Gone away.txt", FILTER, true},
        MatchCase{"*.jpg", "Beach.JPG", FILTER_PATTERN, true},
        MatchCase{"*.jpg", "Beach.JPG", PATH_PATTERN, false},
        MatchCase{"B?ach.JPG", "Beach.JPG", FILTER_PATTERN, true},
        MatchCase{"[0-9]*", "1234", PATH_PATTERN, true},
        MatchCase{"[!0-9]*", "1234", PATH_PATTERN, false},
        MatchCase{"/*.txt", "/DOCS/A.txt", PATH_PATTERN, false},
        MatchCase{"\xC3\xA9t\xC3\xA9", "Photos d'\xC3\xA9t\xC3\xA9", FILTER, true},
        MatchCase{"?t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt", FILTER_PATTERN, true},
        MatchCase{"", "Anything", FILTER, true}));

}  // namespace
