#pragma once
// The decoder tests' fixtures, beside the shared helpers (pictures made in
// the test, libjpeg's own decode, pixel comparison) they use throughout.

#include "tests/support/pictures.h"
#include "tests/support/pixels.h"

#include <string>

namespace codec_test {

using namespace test_support;

Bytes ReadFixture(const std::string& name);  // from tests/data/codec

}  // namespace codec_test
