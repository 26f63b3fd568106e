// The text of a survival time: minutes, seconds and two-millisecond steps.
#include "screens/time_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct TimeCase {
    uint32_t ms;
    const char* text;
};

class TimeTextTest : public testing::TestWithParam<TimeCase> {};

// The returned length leaves out the terminating zero, as strlen does.
TEST_P(TimeTextTest, FormatsMinutesSecondsAndTwoMillisecondSteps)
{
    char text[kTimeTextCapacity];
    const int n = formatTimeText(GetParam().ms, text, sizeof text);
    EXPECT_STREQ(text, GetParam().text);
    EXPECT_EQ(n, int(std::strlen(GetParam().text)));
}

// The last field is (ms % 200) / 2, so 199 gives 99 and 200 starts again at 00. For 4294967295
// there are 71582 minutes, stored as 71582 - 65536 = 6046, with 47 seconds and 295 ms left: 95 / 2
// = 47.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeTextTest,
    testing::Values(TimeCase{83456, "01.23.28"}, TimeCase{300000, "05.00.00"},
                    TimeCase{0, "00.00.00"}, TimeCase{1, "00.00.00"}, TimeCase{199, "00.00.99"},
                    TimeCase{200, "00.00.00"}, TimeCase{59999, "00.59.99"},
                    TimeCase{3600000, "60.00.00"},
                    // minutes are an unsigned 16-bit field: they wrap past 65535
                    TimeCase{65535u * 60000u, "65535.00.00"}, TimeCase{65536u * 60000u, "00.00.00"},
                    TimeCase{4294967295u, "6046.47.47"}),
    [](const testing::TestParamInfo<TimeCase>& info) {
        return "ms" + std::to_string(info.param.ms);
    });

// Four bytes hold three characters and the terminating zero, so the result is 3, the length
// written rather than the length needed. A capacity of 0 yields 0.
TEST(TimeText, ASmallBufferGetsACutTextAndItsLength)
{
    char text[4];
    EXPECT_EQ(formatTimeText(83456, text, sizeof text), 3);
    EXPECT_STREQ(text, "01.");
    EXPECT_EQ(formatTimeText(83456, text, 0), 0);
}

} // namespace
