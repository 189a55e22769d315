/*
 * Drives ProgressReporter with scripted chunk sizes and compares the events it emits, as JSON,
 * against expected rows. It also tabulates progress_percent and fixes the key order of the event
 * payloads. on_written returns an optional event, and on_finished returns the closing event, which
 * the test appends last.
 */
#include "update/progress_reporter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kiru::ProgressReporter;
using kiru::UpdateProgress;

struct Download {
    const char* name;
    std::uint64_t total;
    std::vector<std::uint64_t> chunks;
    std::vector<UpdateProgress> sent;  // the closing event last
};

void PrintTo(const Download& row, std::ostream* out) { *out << row.name; }

std::vector<std::uint64_t> repeat(std::uint64_t size, int times) {
    return std::vector<std::uint64_t>(static_cast<std::size_t>(times), size);
}

class ProgressThinning : public ::testing::TestWithParam<Download> {};

TEST_P(ProgressThinning, SendsTheFirstChunkEveryStepTheTotalAndTheEnd) {
    ProgressReporter reporter(GetParam().total);
    std::vector<UpdateProgress> sent;
    for (std::uint64_t chunk : GetParam().chunks) {
        if (auto event = reporter.on_written(chunk)) sent.push_back(*event);
    }
    sent.push_back(reporter.on_finished());

    ASSERT_EQ(sent.size(), GetParam().sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(kiru::to_json(sent[i]), kiru::to_json(GetParam().sent[i])) << "event " << i;
    }
}

// In the first row, 16 reads of 65,536 bytes emit an event for the first read (65,536 of 1,048,576
// rounds 6.25 to 6). They then emit one each time 262,144 more bytes have arrived since the last
// event (327,680, then 589,824, then 851,968), one when the stated total is reached, and the
// closing event. In StepCountsFromTheLastSentEvent, 262,153 stays below 10 + 262,144, so the next
// byte triggers the event at 262,154. With no stated length, the closing event takes the
// downloaded count as total and reports 100.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ProgressThinning,
    ::testing::Values(
        Download{"OneMebibyteInFullReads",
                 1'048'576,
                 repeat(65'536, 16),
                 {{65'536, 1'048'576, 6},
                  {327'680, 1'048'576, 31},
                  {589'824, 1'048'576, 56},
                  {851'968, 1'048'576, 81},
                  {1'048'576, 1'048'576, 100},
                  {1'048'576, 1'048'576, 100}}},
        Download{"NoStatedLength",
                 0,
                 repeat(65'536, 5),
                 {{65'536, 0, 0}, {327'680, 0, 0}, {327'680, 327'680, 100}}},
        Download{"TotalReachedBetweenSteps",
                 300'000,
                 {65'536, 65'536, 65'536, 65'536, 37'856},
                 {{65'536, 300'000, 22}, {300'000, 300'000, 100}, {300'000, 300'000, 100}}},
        Download{"SmallerThanOneChunk", 1'000, {1'000}, {{1'000, 1'000, 100}, {1'000, 1'000, 100}}},
        Download{"StepCountsFromTheLastSentEvent",
                 0,
                 {10, 262'143, 1, 262'144},
                 {{10, 0, 0}, {262'154, 0, 0}, {524'298, 0, 0}, {524'298, 524'298, 100}}},
        Download{"EmptyBody", 0, {}, {{0, 0, 100}}},
        Download{"ShorterThanStated", 1'000, {400}, {{400, 1'000, 40}, {400, 1'000, 100}}}));

struct Percent {
    std::uint64_t downloaded;
    std::uint64_t total;
    std::uint32_t percent;
};

// The percent rounds halves away from zero. 1 of 8 is 12.5 and gives 13, 1 of 200 is 0.5 and gives
// 1, and 1 of 201 gives 0. A zero total gives 0, and reaching or passing the total, even
// UINT64_MAX of UINT64_MAX, gives 100.
TEST(ProgressPercent, RoundsHalvesAwayFromZeroAndStopsAtOneHundred) {
    for (const Percent& row : {Percent{0, 0, 0}, Percent{5, 0, 0}, Percent{1, 8, 13}, Percent{3, 8, 38},
                               Percent{1, 3, 33}, Percent{2, 3, 67}, Percent{1, 200, 1}, Percent{1, 201, 0},
                               Percent{999, 1'000, 100}, Percent{10, 5, 100},
                               Percent{UINT64_MAX, UINT64_MAX, 100}}) {
        EXPECT_EQ(kiru::progress_percent(row.downloaded, row.total), row.percent)
            << row.downloaded << " of " << row.total;
    }
}

TEST(UpdateEventPayloads, KeepTheirKeysInOrder) {
    EXPECT_EQ(kiru::to_json(UpdateProgress{1, 2, 3}).dump(), R"({"downloaded":1,"total":2,"percent":3})");
    EXPECT_EQ(kiru::to_json(kiru::UpdateError{"下载更新失败：x\"y"}).dump(), R"({"message":"下载更新失败：x\"y"})");
}

}  // namespace
