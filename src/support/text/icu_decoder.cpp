/*
 * Converts a whole byte string to UTF-8 through ICU, with UTF-16 as the step between.
 * decode_with_icu opens a converter for the source encoding and one for UTF-8, then repeats
 * ucnv_convertEx until the output no longer overflows the chunk. For bytes ICU cannot map it calls
 * on_to_unicode_error, which puts the answer of replacement_for into the UTF-16 stream.
 */
#include "support/text/icu_decoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace quenlow::text {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("no ICU converter ") + name + ": " + u_errorName(status));
  }
  return converter;
}

UChar replacement_for(LoneByteFix fix, const char* code_units, int32_t length) {
  if (length == 1 && static_cast<unsigned char>(code_units[0]) == 0x80) {
    if (fix == LoneByteFix::kGbEuro) return 0x20AC;
    if (fix == LoneByteFix::kSjisC1_80) return 0x0080;
  }
  return 0xFFFD;
}

// Writes U+FFFD (or the fixed code point) for every sequence ICU cannot map.
void on_to_unicode_error(const void* context, UConverterToUnicodeArgs* args, const char* code_units,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
  // ICU also calls with reset, close and clone reasons, which carry no bytes to replace.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto fix = *static_cast<const LoneByteFix*>(context);
  const UChar replacement = replacement_for(fix, code_units, length);
  *status = U_ZERO_ERROR;
  // The error must be cleared before this call, which writes nothing while the status is a
  // failure.
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

}  // namespace

std::string decode_with_icu(std::string_view bytes, const char* icu_name, LoneByteFix fix) {
  Converter source = open_converter(icu_name);
  Converter target = open_converter("UTF-8");
  UErrorCode status = U_ZERO_ERROR;
  // ICU keeps the pointer to `fix`, so it must outlive `source`; as a parameter it does.
  ucnv_setToUCallBack(source.get(), on_to_unicode_error, &fix, nullptr, nullptr, &status);

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::array<char, 8192> chunk;
  std::array<UChar, 2048> pivot;
  // Both pointers live outside the loop because UTF-16 that did not fit the last chunk waits
  // between them.
  UChar* pivot_source = pivot.data();
  UChar* pivot_target = pivot.data();
  const char* input = bytes.data();
  const char* input_end = input + bytes.size();
  bool first_call = true;
  do {
    status = U_ZERO_ERROR;
    char* output = chunk.data();
    // Only the first call may reset the converters, as later ones resume in mid-input. Flush is
    // true because the input is complete, so a sequence cut off at the end is reported too.
    ucnv_convertEx(target.get(), source.get(), &output, chunk.data() + chunk.size(), &input,
                   input_end, pivot.data(), &pivot_source, &pivot_target,
                   pivot.data() + pivot.size(), first_call, true, &status);
    first_call = false;
    out.append(chunk.data(), static_cast<std::size_t>(output - chunk.data()));
  } while (status == U_BUFFER_OVERFLOW_ERROR);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return out;
}

}  // namespace quenlow::text
