/*
 * Serves power-of-two blocks, each with its size class in a header, from a free list or else from
 * the current chunk. A released block goes on the list of its class, and memory returns to the
 * system only with the arena.
 */
#include "support/html/arena.h"

#include <bit>
#include <cstring>
#include <new>

namespace quenlow::html::detail {
namespace {

constexpr std::size_t kChunk = std::size_t{256} << 10;
constexpr std::size_t kMinClass = 4;  // 16 bytes

}  // namespace

void* Arena::allocate(std::size_t size) {
  // Size 16 wants 32 bytes, class 5; size 17 wants 33, class 6.
  const std::size_t wanted = std::max<std::size_t>(size, 1) + kHeader;
  const std::size_t size_class =
      std::max<std::size_t>(std::bit_width(wanted - 1), kMinClass);  // 2^class >= wanted
  if (size_class >= kClasses) throw std::bad_alloc();
  std::byte* block = nullptr;
  if (FreeBlock* reused = free_[size_class]) {
    free_[size_class] = reused->next;
    // The list links the caller's part of a block, so step back over the header.
    block = reinterpret_cast<std::byte*>(reused) - kHeader;
  } else {
    block = static_cast<std::byte*>(carve(std::size_t{1} << size_class));
  }
  std::memcpy(block, &size_class, sizeof size_class);
  return block + kHeader;
}

void Arena::release(void* pointer) {
  if (pointer == nullptr) return;
  std::byte* block = static_cast<std::byte*>(pointer) - kHeader;
  std::size_t size_class = 0;
  std::memcpy(&size_class, block, sizeof size_class);
  // The link overwrites the caller's bytes; releasing a block twice would corrupt the list.
  auto* freed = static_cast<FreeBlock*>(pointer);
  freed->next = free_[size_class];
  free_[size_class] = freed;
}

void* Arena::carve(std::size_t bytes) {
  if (bytes > kChunk / 4) {
    // A large block gets a chunk of its own.
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    // cursor_ and left_ stay, so the shared chunk remains in use.
    reserved_ += bytes;
    return chunks_.back().get();
  }
  if (left_ < bytes) {
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunk));
    reserved_ += kChunk;
    cursor_ = chunks_.back().get();
    left_ = kChunk;
  }
  void* block = cursor_;
  cursor_ += bytes;
  left_ -= bytes;
  return block;
}

void* Arena::allocate_for(void* arena, std::size_t size) {
  return static_cast<Arena*>(arena)->allocate(size);
}

void Arena::release_for(void* arena, void* block) {
  static_cast<Arena*>(arena)->release(block);
}

}  // namespace quenlow::html::detail
