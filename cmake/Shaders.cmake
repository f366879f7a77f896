# The shader programs. Each is written once under src/gfx/shaders and built at build
# time in two forms: GLSL 3.30 text for the OpenGL back end (checked by glslangValidator)
# and SPIR-V 1.0 from GLSL 4.50 for SDL_GPU. Both are embedded into skv_gfx through one
# generated header, gfx/shaders_generated.h.
#
# Included from the top level it sets up the build; run with -P it does one step:
#   -DSTEP=source -DFORM=gl|vk -DOUTPUT=file -DINPUTS=a|b|c  (the inputs joined)
#   -DSTEP=embed -DOUTPUT=header -DENTRIES=name=file|...     (byte arrays, text ends in 0)

if(CMAKE_SCRIPT_MODE_FILE)
  if(STEP STREQUAL "source")
    if(FORM STREQUAL "gl")
      set(text "#version 330 core\n#define SKV_GL 1\n")
    else()
      set(text "#version 450\n#define SKV_VK 1\n")
    endif()
    string(REPLACE "|" ";" inputs "${INPUTS}")
    foreach(input IN LISTS inputs)
      file(READ "${input}" part)
      string(APPEND text "${part}")
    endforeach()
    file(WRITE "${OUTPUT}.tmp" "${text}")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  elseif(STEP STREQUAL "embed")
    set(text "// Generated from src/gfx/shaders by cmake/Shaders.cmake; do not edit.\n#pragma once\n\n")
    string(REPLACE "|" ";" entries "${ENTRIES}")
    foreach(entry IN LISTS entries)
      string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
      set(name "${CMAKE_MATCH_1}")
      set(file "${CMAKE_MATCH_2}")
      file(READ "${file}" hex HEX)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
      if(file MATCHES "\\.glsl$")
        string(APPEND bytes "0x00,")  # GLSL text is handed over as a C string
      endif()
      string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")
      string(APPEND text "alignas(4) inline constexpr unsigned char ${name}[] = {\n  ${bytes}\n};\n\n")
    endforeach()
    file(WRITE "${OUTPUT}.tmp" "${text}")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  endif()
  return()
endif()

find_program(SKARVOLD_GLSLANG glslangValidator REQUIRED)

set(skv_shader_src ${CMAKE_SOURCE_DIR}/src/gfx/shaders)
set(skv_shader_out ${CMAKE_BINARY_DIR}/generated/shaders)
set(skv_shader_header ${CMAKE_BINARY_DIR}/generated/gfx/shaders_generated.h)
set(skv_shader_script ${CMAKE_SOURCE_DIR}/cmake/Shaders.cmake)
set(skv_shader_entries "")
set(skv_shader_files "")

# skv_shader(NAME STAGE FORMS FILES...): FORMS is gl, vk or gl|vk.
function(skv_shader name stage forms)
  set(inputs ${skv_shader_src}/interface.glsl)
  foreach(f IN LISTS ARGN)
    list(APPEND inputs ${skv_shader_src}/${f})
  endforeach()
  string(REPLACE ";" "|" joined "${inputs}")
  string(REPLACE "|" ";" forms "${forms}")
  foreach(form IN LISTS forms)
    set(source ${skv_shader_out}/${name}.${form}.${stage}.glsl)
    if(form STREQUAL "gl")
      set(output ${source})
      set(check COMMAND ${SKARVOLD_GLSLANG} -S ${stage} ${source})
      set(symbol kGlsl_${name}_${stage})
    else()
      set(output ${skv_shader_out}/${name}.${stage}.spv)
      set(check COMMAND ${SKARVOLD_GLSLANG} -V --target-env vulkan1.0 -S ${stage} -o ${output} ${source})
      set(symbol kSpirv_${name}_${stage})
    endif()
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DSTEP=source -DFORM=${form} -DOUTPUT=${source} "-DINPUTS=${joined}"
              -P ${skv_shader_script}
      ${check}
      DEPENDS ${inputs} ${skv_shader_script}
      COMMENT "Shader ${name}.${stage} (${form})"
      VERBATIM)
    set(skv_shader_entries ${skv_shader_entries} "${symbol}=${output}" PARENT_SCOPE)
    set(skv_shader_files ${skv_shader_files} ${output} PARENT_SCOPE)
    set(skv_shader_entries ${skv_shader_entries} "${symbol}=${output}")
    set(skv_shader_files ${skv_shader_files} ${output})
  endforeach()
endfunction()

skv_shader(fixed_function vert "gl|vk" vertex_common.glsl fixed_function.vert)
skv_shader(screen vert "gl|vk" vertex_common.glsl screen.vert)
skv_shader(fixed_function frag "gl|vk" fixed_function.frag)
skv_shader(clear vert vk clear.vert)
skv_shader(clear frag vk clear.frag)

string(REPLACE ";" "|" skv_shader_entries_joined "${skv_shader_entries}")
add_custom_command(
  OUTPUT ${skv_shader_header}
  COMMAND ${CMAKE_COMMAND} -DSTEP=embed -DOUTPUT=${skv_shader_header} "-DENTRIES=${skv_shader_entries_joined}"
          -P ${skv_shader_script}
  DEPENDS ${skv_shader_files} ${skv_shader_script}
  COMMENT "Embedding the shader programs"
  VERBATIM)
target_sources(skv_gfx PRIVATE ${skv_shader_header})
target_include_directories(skv_gfx PRIVATE ${CMAKE_BINARY_DIR}/generated)
