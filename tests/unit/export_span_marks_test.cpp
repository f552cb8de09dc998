/*
 * Replays short lists of edits on an ExportSpanMarks and checks which marks, and which span, are
 * left at the end. The edits are closures, so a table row can spell out a whole sequence of calls
 * and one test body can run it on a fresh object, once reset() has given it the recording's
 * length. Two ways of changing a mark are told apart: setting one at or past the other drops the
 * other, while dragging one stops it there.
 */
#include "ExportSpanMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Step = std::function<void(ExportSpanMarks &)>;

// The seconds are captured by value, because the step runs after this call has returned.
Step in(double seconds) { return [seconds](ExportSpanMarks &marks) { marks.setIn(seconds); }; }
Step out(double seconds) { return [seconds](ExportSpanMarks &marks) { marks.setOut(seconds); }; }
Step dragIn(double seconds) { return [seconds](ExportSpanMarks &marks) { marks.moveIn(seconds); }; }
Step dragOut(double seconds) { return [seconds](ExportSpanMarks &marks) { marks.moveOut(seconds); }; }
Step clear() { return [](ExportSpanMarks &marks) { marks.clear(); }; }

// std::nullopt stands for a mark that is not set. A row marked valid must give both marks, since
// the test dereferences them.
struct MarksCase {
    const char *what;
    double length;
    std::vector<Step> steps;
    std::optional<double> in;
    std::optional<double> out;
    bool valid;
};

class Marks : public testing::TestWithParam<MarksCase> {};

TEST_P(Marks, KeepTheSpanWithinTheRecordingAndNeverCrossed)
{
    const MarksCase &c = GetParam();
    ExportSpanMarks marks;
    marks.reset(c.length);
    for (const Step &step : c.steps)
        step(marks);
    EXPECT_EQ(marks.in(), c.in) << c.what;
    EXPECT_EQ(marks.out(), c.out) << c.what;
    EXPECT_EQ(marks.valid(), c.valid) << c.what;
    if (c.valid) {
        ASSERT_TRUE(marks.span()) << c.what;
        EXPECT_EQ(marks.span()->from, *c.in) << c.what;
        EXPECT_EQ(marks.span()->to, *c.out) << c.what;
    } else {
        // Two set marks are not enough: with marks at 4 and 9, dragging the in mark to 15 leaves 9
        // and 9, which is no span.
        EXPECT_FALSE(marks.span()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Marks, testing::Values(
    MarksCase{"in, then a later out", 20, {in(4), out(9.5)}, 4.0, 9.5, true},
    MarksCase{"out first, then an earlier in", 20, {out(9.5), in(4)}, 4.0, 9.5, true},
    MarksCase{"an in alone is no span", 20, {in(4)}, 4.0, std::nullopt, false},
    MarksCase{"an out before the in drops the in", 20, {in(10), out(5)}, std::nullopt, 5.0, false},
    MarksCase{"an in after the out drops the out", 20, {out(5), in(8)}, 8.0, std::nullopt, false},
    MarksCase{"an out at the in drops the in", 20, {in(5), out(5)}, std::nullopt, 5.0, false},
    MarksCase{"set again, a mark moves", 20, {in(4), out(9), in(6)}, 6.0, 9.0, true},
    MarksCase{"clamped to the recording", 20, {in(-3), out(99)}, 0.0, 20.0, true},
    MarksCase{"not a number goes to the start", 20, {in(std::nan("")), out(3)}, 0.0, 3.0, true},
    MarksCase{"no recording, no marks", 0, {in(1), out(2)}, std::nullopt, std::nullopt, false},
    MarksCase{"cleared", 20, {in(1), out(2), clear()}, std::nullopt, std::nullopt, false},
    MarksCase{"a dragged in mark moves", 20, {in(4), out(9), dragIn(2)}, 2.0, 9.0, true},
    MarksCase{"a dragged in mark stops at the out mark", 20, {in(4), out(9), dragIn(15)}, 9.0, 9.0, false},
    MarksCase{"a dragged out mark stops at the in mark", 20, {in(4), out(9), dragOut(1)}, 4.0, 4.0, false},
    MarksCase{"a dragged out mark stays in the recording", 20, {in(4), out(9), dragOut(30)}, 4.0, 20.0, true},
    MarksCase{"dragging a mark not set sets nothing", 20, {in(4), dragOut(9)}, 4.0, std::nullopt, false}));

TEST(Marks, ANewRecordingClearsThem)
{
    ExportSpanMarks marks;
    marks.reset(20);
    marks.setIn(2);
    marks.setOut(8);
    marks.reset(5);
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_EQ(marks.length(), 5);
    // 8 s fitted the first recording of 20 s but lies past the new 5 s, so getting 5 shows that
    // the new length is in force.
    marks.setOut(8);
    EXPECT_EQ(marks.out(), 5.0) << "clamped to the new recording's length";
}

}  // namespace
