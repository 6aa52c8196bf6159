#include "app/edit_history.hpp"

#include <algorithm>
#include <cstring>

namespace kaldir {

namespace {

struct RunHeader {
  uint32_t Offset;
  uint32_t Length;
};

// Equal bytes between two differing ones cost twice their number inside a run and a header
// outside; up to this many join the run.
constexpr std::size_t kJoinedEqualBytes = sizeof(RunHeader) / 2;

// Whether any byte of the word is zero (the classic test: a byte's borrow shows in its top bit).
constexpr bool HasZeroByte(uint64_t word) {
  return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}

uint64_t WordAt(const uint8_t* bytes, std::size_t at) {
  uint64_t word = 0;
  std::memcpy(&word, bytes + at, sizeof(word));
  return word;
}

// The first position from `from` on where the two stretches differ, or `size`; equal stretches
// are passed a machine word at a time.
std::size_t FirstDifference(const uint8_t* before, const uint8_t* after, std::size_t from,
                            std::size_t size) {
  while (from + sizeof(uint64_t) <= size && WordAt(before, from) == WordAt(after, from)) {
    from += sizeof(uint64_t);
  }
  while (from < size && before[from] == after[from]) ++from;
  return from;
}

// The first position from `from` on where the two stretches are equal, or `size`; stretches that
// differ in every byte are passed a machine word at a time.
std::size_t FirstEqual(const uint8_t* before, const uint8_t* after, std::size_t from,
                       std::size_t size) {
  while (from + sizeof(uint64_t) <= size &&
         !HasZeroByte(WordAt(before, from) ^ WordAt(after, from))) {
    from += sizeof(uint64_t);
  }
  while (from < size && before[from] != after[from]) ++from;
  return from;
}

// Calls `run(start, length)` for each run of differing bytes of one change, in order.
template <typename RunFound>
void ForEachRun(const ByteChange& change, RunFound run) {
  const std::size_t size = std::min(change.Before.size(), change.After.size());
  const uint8_t* before = change.Before.data();
  const uint8_t* after = change.After.data();
  std::size_t at = FirstDifference(before, after, 0, size);
  while (at < size) {
    const std::size_t start = at;
    std::size_t end = FirstEqual(before, after, at, size);  // one past the run's last difference
    std::size_t next = FirstDifference(before, after, end, size);
    while (next < size && next - end <= kJoinedEqualBytes) {
      end = FirstEqual(before, after, next, size);
      next = FirstDifference(before, after, end, size);
    }
    run(start, end - start);
    at = next;
  }
}

}  // namespace

ChangedBytes ChangedBytes::Of(std::span<const ByteChange> changes) {
  std::size_t total = 0;
  for (const ByteChange& change : changes) {
    ForEachRun(change, [&total](std::size_t, std::size_t length) {
      total += sizeof(RunHeader) + 2 * length;
    });
  }
  ChangedBytes bytes;
  if (total == 0) return bytes;
  bytes.runs_.resize(total);
  uint8_t* out = bytes.runs_.data();
  for (const ByteChange& change : changes) {
    ForEachRun(change, [&](std::size_t start, std::size_t length) {
      const RunHeader header{static_cast<uint32_t>(change.Offset + start),
                             static_cast<uint32_t>(length)};
      std::memcpy(out, &header, sizeof(header));
      out += sizeof(header);
      std::memcpy(out, change.Before.data() + start, length);
      out += length;
      std::memcpy(out, change.After.data() + start, length);
      out += length;
    });
  }
  return bytes;
}

void ChangedBytes::Put(std::span<uint8_t> document, bool after) const {
  const uint8_t* at = runs_.data();
  const uint8_t* const end = at + runs_.size();
  while (at < end) {
    RunHeader header{};
    std::memcpy(&header, at, sizeof(header));
    at += sizeof(header);
    const uint8_t* values = after ? at + header.Length : at;
    std::copy_n(values, header.Length, document.subspan(header.Offset, header.Length).begin());
    at += 2 * static_cast<std::size_t>(header.Length);
  }
}

}  // namespace kaldir
