# Writes OUTPUT, a C++ source defining one span of SPIR-V bytes per input file, named after the
# file with dots turned into underscores (mesh.vert.spv -> mesh_vert).
# Inputs: -DOUTPUT=<file> -DINPUTS=<a.spv;b.spv;...>
set(body "// Generated from the compiled shaders at build time.\n#include \"engine/render/vulkan/shader_code.hpp\"\n\nnamespace engine::render::shader_code {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME)
  string(REGEX REPLACE "\\.spv$" "" name ${name})
  string(REPLACE "." "_" name ${name})
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "alignas(4) static const unsigned char ${name}_bytes[] = {${bytes}};\n")
  string(APPEND body "const std::span<const unsigned char> ${name}{${name}_bytes, ${byte_count}};\n")
endforeach()
string(APPEND body "}  // namespace engine::render::shader_code\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
