#include "codec_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace codec_test {

Bytes ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(TEST_DATA_DIR) + "/codec/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << "fixture " << name << " missing";
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

}  // namespace codec_test
