/*
 * Checks that an owner of a memory block returns it to its allocator exactly once, with the size
 * it was taken with. A recording allocator stands behind the owners and logs each request as text,
 * naming a freed block by its place in the order of allocation. The expected list therefore fixes
 * the order of calls as well as their number.
 */
#include "dos/memory_blocks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kaldir {
namespace {

// Hands out blocks and records every request.
class RecordingAllocator final : public BlockAllocator {
 public:
  uint8_t* AllocBlock(uint16_t size) override {
    Blocks.push_back(std::vector<uint8_t>(size));
    Requests.push_back("alloc " + std::to_string(size));
    return Blocks.back().data();
  }
  // The block is found by its address and stays in the list, so later blocks keep their numbers.
  void FreeBlock(uint8_t* block, uint16_t size) override {
    std::size_t index = 0;
    while (index < Blocks.size() && Blocks[index].data() != block) ++index;
    Requests.push_back("free " + std::to_string(index) + " " + std::to_string(size));
  }

  std::vector<std::vector<uint8_t>> Blocks;
  std::vector<std::string> Requests;
};

TEST(OwnedBlockTest, FreesItsBlockOnceWithItsSize) {
  RecordingAllocator allocator;
  allocator.Blocks.reserve(4);  // the blocks stay where they are
  {
    OwnedBlock block(allocator, 16384);
    EXPECT_EQ(block.Data(), allocator.Blocks[0].data());
    EXPECT_EQ(block.Size(), 16384);
    EXPECT_FALSE(block.Empty());

    OwnedBlock moved = std::move(block);
    EXPECT_TRUE(block.Empty());
    EXPECT_EQ(moved.Data(), allocator.Blocks[0].data());

    // Taking another block gives the old one back first.
    moved = OwnedBlock(allocator, 82);
    EXPECT_EQ(moved.Data(), allocator.Blocks[1].data());

    moved.Reset();
    EXPECT_TRUE(moved.Empty());
    moved.Reset();  // nothing left to free

    OwnedBlock last(allocator, 10);
  }
  // The temporary takes block 1 before the assignment frees block 0, hence "alloc 82" ahead of
  // "free 0 16384". Block 2 is freed by the end of the scope.
  EXPECT_EQ(allocator.Requests, (std::vector<std::string>{"alloc 16384", "alloc 82", "free 0 16384",
                                                          "free 1 82", "alloc 10", "free 2 10"}));
}

TEST(OwnedBlockTest, AnEmptyOwnerFreesNothing) {
  RecordingAllocator allocator;
  { OwnedBlock empty; }
  OwnedBlock empty;
  empty = OwnedBlock();
  EXPECT_TRUE(allocator.Requests.empty());
}

}  // namespace
}  // namespace kaldir
