#pragma once
// The process's one pseudo-random generator.

#include <cstdint>

namespace base {

// Seeds the generator from the clock.
void Randomize();
// An integer from 0 to n - 1, drawn uniformly; 0 when n is 0 or below.
std::int32_t Random(std::int32_t n);

}  // namespace base
