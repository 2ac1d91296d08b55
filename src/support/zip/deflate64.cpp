// Deflate64 ("enhanced deflate"), which no packaged library decodes: Deflate's block structure
// with a 64 KiB window, length code 285 meaning 3 + 16 extra bits, and distance codes 30 and 31
// reaching back to 65536 bytes.
#include <array>
#include <cstdint>
#include <vector>

#include "support/zip/decoder.h"
#include "support/zip/zip_error.h"

namespace quenlow::zip {
namespace {

constexpr int kMaxBits = 15;
constexpr std::size_t kWindow = 64 * 1024;

// Indexed by symbol - 257. Symbol 265 gives index 8: base 11 plus 1 extra bit, so a length of 11
// or 12.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Indexed by distance code. Code 31 has base 49153 and 14 extra bits, so it reaches 49153 + 16383
// = 65536, exactly kWindow.
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void corrupt(const char* why) {
  throw invalid_archive(std::string("corrupt deflate64 stream: ") + why);
}

// A canonical Huffman code as a table indexed by the next 15 bits (least significant first).
class HuffmanTable {
 public:
  // Builds the table from one code length per symbol, 0 marking an unused symbol. Lengths {2, 1,
  // 3, 3} give symbol 1 the code 0, symbol 0 the code 10, and symbols 2 and 3 the codes 110 and
  // 111.
  void build(const std::uint8_t* lengths, std::size_t count) {
    std::array<std::uint16_t, kMaxBits + 1> counts{};
    for (std::size_t i = 0; i < count; ++i) ++counts[lengths[i]];
    counts[0] = 0;
    int left = 1;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
      // Tracks how many codes of this length are still free; below zero, two symbols would share a
      // code. Codes left over are allowed, and their slots keep length 0, which decode() rejects.
      left = left * 2 - counts[bits];
      if (left < 0) corrupt("over-subscribed code");
    }
    std::array<std::uint16_t, kMaxBits + 2> next{};
    // First code of each length. In the example above, length 2 starts at (0 + 1) << 1 = 2 and
    // length 3 at (2 + 1) << 1 = 6.
    for (int bits = 1; bits <= kMaxBits; ++bits) next[bits + 1] = (next[bits] + counts[bits]) << 1;
    entries_.assign(1u << kMaxBits, Entry{});
    for (std::size_t symbol = 0; symbol < count; ++symbol) {
      const int length = lengths[symbol];
      if (length == 0) continue;
      const unsigned code = next[length]++;
      unsigned reversed = 0;
      // Codes arrive highest bit first, while the bit buffer is read from its lowest bit, so the
      // code is mirrored: 110 becomes 011.
      for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
      // Every index whose low bits match the code gets the entry, whatever bits follow. A 3-bit
      // code mirrored to 3 fills slots 3, 11, 19 and so on, 4096 in all.
      for (unsigned fill = reversed; fill < (1u << kMaxBits); fill += 1u << length) {
        entries_[fill] =
            Entry{static_cast<std::uint16_t>(symbol), static_cast<std::uint8_t>(length)};
      }
    }
  }

  struct Entry {
    std::uint16_t symbol = 0;
    std::uint8_t length = 0;  // 0: no code
  };
  const Entry& lookup(unsigned bits) const { return entries_[bits & ((1u << kMaxBits) - 1)]; }

 private:
  std::vector<Entry> entries_;
};

class Deflate64Decoder final : public Decoder {
 public:
  explicit Deflate64Decoder(ByteSource source)
      : source_(std::move(source)), input_(64 * 1024), window_(kWindow) {}

  // A state machine that can stop after any byte: the pending copy, the stored count and the bit
  // buffer are members, so the next call resumes mid-match or mid-block. It fills `out` completely
  // unless the stream ends first.
  std::size_t read(std::span<std::byte> out) override {
    std::size_t produced = 0;
    while (produced < out.size()) {
      // A pending copy goes before anything else, since the next symbol follows it in the output.
      if (copy_length_ > 0) {
        const std::size_t n = std::min<std::size_t>(copy_length_, out.size() - produced);
        for (std::size_t i = 0; i < n; ++i) {
          // One byte at a time, because a copy may overlap its own output: distance 1 and length 5
          // repeat the last byte five times. At distance 65536 the slot read is the very one put()
          // overwrites next, so the read must come first.
          const std::byte b = window_[(window_pos_ - copy_distance_) & (kWindow - 1)];
          put(b, out[produced++]);
        }
        copy_length_ -= static_cast<std::uint32_t>(n);
        continue;
      }
      if (state_ == State::kDone) break;
      if (state_ == State::kHeader) {
        read_block_header();
        continue;
      }
      if (state_ == State::kStored) {
        // Also handles a stored block of length 0, which goes straight on to the next header or
        // the end.
        if (stored_left_ == 0) {
          state_ = final_ ? State::kDone : State::kHeader;
          continue;
        }
        put(std::byte{static_cast<unsigned char>(bits(8))}, out[produced++]);
        --stored_left_;
        continue;
      }
      const unsigned symbol = decode(literals_);
      if (symbol < 256) {
        put(std::byte{static_cast<unsigned char>(symbol)}, out[produced++]);
      } else if (symbol == 256) {
        state_ = final_ ? State::kDone : State::kHeader;
      } else {
        const unsigned index = symbol - 257;
        // Symbols 286 and 287 can have codes but carry no length; they would index past the
        // tables.
        if (index >= kLengthBase.size()) corrupt("invalid length code");
        copy_length_ = kLengthBase[index] + bits(kLengthExtra[index]);
        const unsigned distance_code = decode(distances_);
        copy_distance_ = kDistanceBase[distance_code] + bits(kDistanceExtra[distance_code]);
        // Only bytes already produced may be referenced; beyond them the window still holds its
        // initial zeros.
        if (copy_distance_ > total_) corrupt("distance too far back");
      }
    }
    return produced;
  }

 private:
  enum class State { kHeader, kStored, kHuffman, kDone };

  // All output passes through here, so the window matches what the caller received. window_pos_
  // grows without wrapping and is masked at each use.
  void put(std::byte value, std::byte& out) {
    out = value;
    window_[window_pos_ & (kWindow - 1)] = value;
    ++window_pos_;
    ++total_;
  }

  // Loads input until `count` bits are held; false when the input ends first.
  bool load(int count) {
    // Callers ask for at most 16 bits, and a byte is added only while fewer are held, so held_
    // stays at 23 or below and fits the 64-bit buffer. New bytes go above the bits already held.
    while (held_ < count) {
      if (pos_ == end_) {
        if (ended_) return false;
        pos_ = 0;
        end_ = source_(input_);
        if (end_ == 0) {
          ended_ = true;
          return false;
        }
      }
      buffer_ |= std::to_integer<std::uint64_t>(input_[pos_++]) << held_;
      held_ += 8;
    }
    return true;
  }

  std::uint32_t bits(int count) {
    if (count == 0) return 0;
    if (!load(count)) corrupt("unexpected end of data");
    const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    buffer_ >>= count;
    held_ -= count;
    return value;
  }

  unsigned decode(const HuffmanTable& table) {
    load(kMaxBits);  // near the end fewer bits may be left; the code's own length decides
    const auto& entry = table.lookup(static_cast<unsigned>(buffer_));
    if (entry.length == 0) corrupt("invalid code");
    // Bits above held_ are zero, so near the end the lookup may match a code that is not fully
    // there: a 7-bit match with 4 bits left is truncation.
    if (entry.length > held_) corrupt("unexpected end of data");
    buffer_ >>= entry.length;
    held_ -= entry.length;
    return entry.symbol;
  }

  void read_block_header() {
    final_ = bits(1) == 1;
    switch (bits(2)) {
      case 0: {
        // Stored data starts on a byte boundary. Input is loaded in whole bytes, so held_ % 8 is
        // what remains of the current one: with 21 bits held, 5 are dropped and 2 full bytes stay
        // for the length.
        const int skip = held_ % 8;
        buffer_ >>= skip;
        held_ -= skip;
        const std::uint32_t length = bits(16);
        const std::uint32_t complement = bits(16);
        // The length is sent twice, the second time inverted: 5 must be followed by 0xFFFA.
        if ((length ^ 0xFFFFu) != complement) corrupt("stored block length mismatch");
        stored_left_ = length;
        state_ = State::kStored;
        return;
      }
      case 1:
        fixed_tables();
        state_ = State::kHuffman;
        return;
      case 2:
        dynamic_tables();
        state_ = State::kHuffman;
        return;
      default:
        corrupt("invalid block type");
    }
  }

  void fixed_tables() {
    std::array<std::uint8_t, 288> lengths{};
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    // Symbols 280 to 287 are given 8 bits although the last two are never valid, because the other
    // codes come out right only with all 288 counted.
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    literals_.build(lengths.data(), lengths.size());
    std::array<std::uint8_t, 32> distance_lengths;
    distance_lengths.fill(5);
    distances_.build(distance_lengths.data(), distance_lengths.size());
  }

  void dynamic_tables() {
    const unsigned literal_count = bits(5) + 257;
    const unsigned distance_count = bits(5) + 1;
    const unsigned code_length_count = bits(4) + 4;
    std::array<std::uint8_t, 19> code_lengths{};
    // Lengths arrive in kCodeLengthOrder, and those not sent stay 0, meaning unused.
    for (unsigned i = 0; i < code_length_count; ++i) {
      code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits(3));
    }
    HuffmanTable code_table;
    code_table.build(code_lengths.data(), code_lengths.size());
    // Literal and distance lengths form one sequence, so a repeat may cross from the first set
    // into the second. The counts reach at most 288 and 32, which the array just holds.
    std::array<std::uint8_t, 288 + 32> lengths{};
    const unsigned total = literal_count + distance_count;
    for (unsigned i = 0; i < total;) {
      const unsigned symbol = decode(code_table);
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      unsigned repeat = 0;
      std::uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) corrupt("repeat with no previous length");
        value = lengths[i - 1];
        // Symbol 16 repeats the previous length 3 to 6 times; 17 writes 3 to 10 zeros and 18
        // writes 11 to 138.
        repeat = 3 + bits(2);
      } else if (symbol == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      // Checked before writing, as a long repeat could otherwise run past the array.
      if (i + repeat > total) corrupt("too many code lengths");
      while (repeat-- > 0) lengths[i++] = value;
    }
    // Without a code for symbol 256 the block could never end. Index 256 always lies in the
    // literal part, since literal_count is at least 257.
    if (lengths[256] == 0) corrupt("no end-of-block code");
    literals_.build(lengths.data(), literal_count);
    distances_.build(lengths.data() + literal_count, distance_count);
  }

  ByteSource source_;
  std::vector<std::byte> input_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::uint64_t buffer_ = 0;
  int held_ = 0;

  std::vector<std::byte> window_;
  std::uint64_t window_pos_ = 0;
  std::uint64_t total_ = 0;

  State state_ = State::kHeader;
  bool final_ = false;
  std::uint32_t stored_left_ = 0;
  std::uint32_t copy_length_ = 0;
  std::uint32_t copy_distance_ = 0;
  HuffmanTable literals_;
  HuffmanTable distances_;
};

}  // namespace

std::unique_ptr<Decoder> make_deflate64_decoder(ByteSource source) {
  return std::make_unique<Deflate64Decoder>(std::move(source));
}

}  // namespace quenlow::zip
