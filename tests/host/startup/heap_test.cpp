#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap.h"

namespace {

constexpr int32_t kFree = -2;  // a step that frees instead of allocating
constexpr int64_t kNull = -1;  // an allocation that must be refused

struct Step {
    int32_t size;    // bytes to allocate, or kFree
    int64_t block;   // expected block, as an offset from heap_start, or kNull
    int32_t live;    // heap_live_count afterwards
    int64_t cursor;  // heap_cursor afterwards, as an offset from heap_start
};

struct Sequence {
    const char *name;
    uint32_t start, end;
    std::vector<Step> steps;
};

// Heap bounds are plain numbers here: the heap never dereferences them.
const Sequence sequences[] = {
    {"zero size counts a block at the aligned cursor", 0x1003, 0x1103, {{0, 5, 1, 5}, {0, 5, 2, 5}}},
    {"negative size changes nothing", 0x1000, 0x1100, {{8, 0, 1, 8}, {-1, kNull, 1, 8}, {8, 8, 2, 16}}},
    {"a block ending exactly at heap_end is refused", 0x1000, 0x1100, {{0x100, kNull, 0, 0x100}}},
    {"a block ending one byte below heap_end is granted", 0x1000, 0x1100, {{0xff, 0, 1, 0xff}}},
    {"a refusal keeps the cursor beyond the heap until the last free",
     0x1000,
     0x1100,
     {{0x10, 0, 1, 0x10}, {0x200, kNull, 1, 0x210}, {1, kNull, 1, 0x211}, {kFree, 0, 0, 0}, {1, 0, 1, 1}}},
    {"alignment rounds the cursor up to 8 bytes", 0x1000, 0x1100, {{3, 0, 1, 3}, {5, 8, 2, 13}, {1, 16, 3, 17}}},
    {"freeing more than was handed out resets nothing",
     0x1000,
     0x1100,
     {{8, 0, 1, 8}, {kFree, 0, 0, 0}, {kFree, 0, -1, 0}, {8, 0, 0, 8}, {8, 8, 1, 16}}},
};

void PrintTo(const Sequence &seq, std::ostream *os)
{
    *os << seq.name;
}

class HeapSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(HeapSequence, FollowsTheBumpRules)
{
    const Sequence &seq = GetParam();
    heap_start = seq.start;
    heap_end = seq.end;
    // With a cursor of 0 the first allocation begins at heap_start: 0x1003 is rounded up to
    // 0x1008, offset 5.
    heap_cursor = 0;
    heap_live_count = 0;
    int index = 0;
    for (const Step &step : seq.steps) {
        SCOPED_TRACE(::testing::Message() << seq.name << ", step " << index++);
        if (step.size == kFree) {
            heap_free(nullptr);
        } else {
            void *block = heap_alloc(step.size);
            if (step.block == kNull)
                EXPECT_EQ(block, nullptr);
            else
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block), seq.start + step.block);
        }
        EXPECT_EQ(heap_live_count, step.live);
        // A refused request can move the cursor too: 0x200 bytes asked for at offset 0x10 leave it
        // at 0x210, beyond the end at 0x100.
        EXPECT_EQ(heap_cursor, seq.start + step.cursor);
    }
}

// Numbered, because GoogleTest accepts only letters, digits and underscores here and the
// sequences' names contain spaces.
INSTANTIATE_TEST_SUITE_P(Table, HeapSequence, ::testing::ValuesIn(sequences),
                         [](const auto &info) { return "sequence" + std::to_string(info.index); });

}  // namespace
