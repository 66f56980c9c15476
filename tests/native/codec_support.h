#pragma once
// The decoder tests' fixtures, beside the shared helpers (pictures made in
// the test, libjpeg's own decode, pixel comparison) they use throughout.

#include "tests/support/pictures.h"
#include "tests/support/pixels.h"

#include <functional>
#include <string>

namespace codec_test {

using namespace test_support;

Bytes ReadFixture(const std::string& name);  // from tests/data/codec

// The processor time `call` takes on this thread, in seconds: what a bound
// on a decoder's work compares, as other processes on a busy machine do not
// count towards it.
double ProcessorSecondsOf(const std::function<void()>& call);

}  // namespace codec_test
