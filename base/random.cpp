/*
 * Keeps one generator behind both functions; until Randomize is called, Random draws the same
 * sequence in every run.
 */
#include "base/random.h"

#include <chrono>
#include <random>

namespace base {

namespace {

std::mt19937& Generator()
{
    static std::mt19937 generator;
    return generator;
}

}  // namespace

void Randomize()
{
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32)};
    Generator().seed(seed);
}

std::int32_t Random(std::int32_t n)
{
    if (n <= 0) return 0;
    // Both bounds are inclusive: n = 6 draws from 0 to 5.
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(Generator());
}

}  // namespace base
