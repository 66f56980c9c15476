/*
 * Loads codec fixtures; an empty read fails the test but still returns to the caller.
 */
#include "codec_support.h"

#include <gtest/gtest.h>

namespace codec_test {

Bytes ReadFixture(const std::string& name)
{
    Bytes bytes = ReadFileBytes(std::string(TEST_DATA_DIR) + "/codec/" + name);
    EXPECT_FALSE(bytes.empty()) << "fixture " << name << " missing";
    return bytes;
}

}  // namespace codec_test
