#include <brotli/decode.h>

#include <array>
#include <memory>

#include "host/assets/asset.h"

namespace quenlow::host::assets {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

constexpr std::size_t kBufferSize = 4096;

}  // namespace

std::optional<std::string> decompress(std::string_view data) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  std::array<uint8_t, kBufferSize> buffer;
  const auto* next_in = reinterpret_cast<const uint8_t*>(data.data());
  std::size_t available_in = data.size();
  while (true) {
    uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the data is not one brotli stream.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or the input ended inside the stream.
    return std::nullopt;
  }
}

}  // namespace quenlow::host::assets
