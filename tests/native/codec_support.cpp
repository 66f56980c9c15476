/*
 * Reads the codec fixtures and measures how much processor time a call takes on the calling
 * thread.
 */
#include "codec_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace codec_test {

Bytes ReadFixture(const std::string& name)
{
    Bytes bytes = ReadFileBytes(std::string(TEST_DATA_DIR) + "/codec/" + name);
    // EXPECT records the failure and goes on, so the caller still gets the empty bytes.
    EXPECT_FALSE(bytes.empty()) << "fixture " << name << " missing";
    return bytes;
}

double ProcessorSecondsOf(const std::function<void()>& call)
{
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
    };
    const double start = now();
    call();
    return now() - start;
}

}  // namespace codec_test
