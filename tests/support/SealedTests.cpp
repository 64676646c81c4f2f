// Makes a test program seal each deleted block, before its tests start: a
// test that reads or writes through a pointer to a deleted object then
// stops there, saying so, instead of reading stale bytes or crashing
// later without a word. It acts only where no sanitizer runs (the Windows
// build under MinGW-w64), which no packaged tool serves there.

#include <gtest/gtest.h>

#include "CountingAllocator.h"

namespace {

class SealedDeletedBlocks : public testing::Environment {
public:
    void SetUp() override { allocations::SealDeletedBlocks(); }
};

// GoogleTest owns the environment from here.
[[maybe_unused]] const testing::Environment* const sealed =
    testing::AddGlobalTestEnvironment(new SealedDeletedBlocks());

}  // namespace
