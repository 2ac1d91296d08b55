// The allocator the HTML parser runs on: size-class free lists over large blocks, all released
// at once when the document goes. Internal to support/html.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace quenlow::html::detail {

// Not thread-safe: one parse and its document use it, on one thread at a time.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // At least `size` bytes, 16-byte aligned; never null (throws std::bad_alloc).
  void* allocate(std::size_t size);
  // Returns a block of allocate() to its size class for reuse; null is ignored.
  void release(void* block);

  // Bytes taken from the system so far.
  std::size_t reserved() const { return reserved_; }

  // The callbacks the parser's options take.
  static void* allocate_for(void* arena, std::size_t size);
  static void release_for(void* arena, void* block);

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kHeader = 16;  // the size class, kept in front of each block
  static constexpr std::size_t kClasses = 48;

  void* carve(std::size_t bytes);

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t reserved_ = 0;
  std::array<FreeBlock*, kClasses> free_{};
};

}  // namespace quenlow::html::detail
