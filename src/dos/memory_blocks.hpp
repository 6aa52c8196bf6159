#pragma once

#include <cstdint>
#include <utility>

namespace kaldir {

// Memory blocks of a given size, obtained and released in pairs (the font image, the span
// lists of a flood fill). A failed allocation ends the program with an error report.
class BlockAllocator {
 public:
  virtual ~BlockAllocator() = default;
  virtual uint8_t* AllocBlock(uint16_t size) = 0;
  virtual void FreeBlock(uint8_t* block, uint16_t size) = 0;
};

// One block taken from an allocator and given back to it, with the size it was taken with,
// when the owner is reset or goes. An empty owner holds nothing and frees nothing. The
// allocator must outlive the owner.
class OwnedBlock {
 public:
  OwnedBlock() = default;
  // AllocBlock of `size` bytes; a failed allocation ends the program before anything is owned.
  OwnedBlock(BlockAllocator& allocator, uint16_t size)
      : allocator_(&allocator), bytes_(allocator.AllocBlock(size)), size_(size) {}
  ~OwnedBlock() { Reset(); }
  OwnedBlock(OwnedBlock&& other) noexcept
      : allocator_(std::exchange(other.allocator_, nullptr)),
        bytes_(std::exchange(other.bytes_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  OwnedBlock& operator=(OwnedBlock&& other) noexcept {
    if (this != &other) {
      Reset();
      allocator_ = std::exchange(other.allocator_, nullptr);
      bytes_ = std::exchange(other.bytes_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;

  // FreeBlock now, if a block is held; the owner is empty afterwards.
  void Reset() {
    BlockAllocator* const allocator = std::exchange(allocator_, nullptr);
    uint8_t* const bytes = std::exchange(bytes_, nullptr);
    const uint16_t size = std::exchange(size_, 0);
    // An owner holds a block only with the allocator it came from; both are tested, so no path
    // calls through an allocator that is not there.
    if (allocator != nullptr && bytes != nullptr) allocator->FreeBlock(bytes, size);
  }

  uint8_t* Data() const { return bytes_; }
  uint16_t Size() const { return size_; }
  bool Empty() const { return bytes_ == nullptr; }

 private:
  BlockAllocator* allocator_ = nullptr;
  uint8_t* bytes_ = nullptr;
  uint16_t size_ = 0;
};

}  // namespace kaldir
