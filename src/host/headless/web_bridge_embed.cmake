# Writes OUTPUT, a C++ file holding the bytes of INPUT as bridge_shim_script().
# Run as: cmake -DINPUT=... -DOUTPUT=... -P web_bridge_embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} by web_bridge_embed.cmake; do not edit.
#include \"host/headless/web_bridge_shim.h\"

namespace quenlow::host::headless {

namespace {

constexpr unsigned char kShim[] = {
    ${bytes}};

}  // namespace

std::string_view bridge_shim_script() {
  return {reinterpret_cast<const char*>(kShim), sizeof kShim};
}

}  // namespace quenlow::host::headless
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
