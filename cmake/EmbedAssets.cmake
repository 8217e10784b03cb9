# vantora_embed_assets(<library> <function> <folder> [DEPENDS <target>...]): compiles every file of <folder>
# into <library>, Brotli-compressed, as `vantora::AssetTable <function>()` (context/asset_table.hpp).
# The generator runs on each build and rewrites its outputs only when the folder's content changed.

# A Python 3 that has the brotli module (Debian python3-brotli); a version manager's python may lack it.
if(NOT VANTORA_ASSET_PYTHON)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    if(candidate)
      execute_process(COMMAND ${candidate} -c "import brotli" RESULT_VARIABLE has_brotli OUTPUT_QUIET ERROR_QUIET)
      if(has_brotli EQUAL 0)
        set(VANTORA_ASSET_PYTHON ${candidate} CACHE FILEPATH "Python 3 with the brotli module")
        break()
      endif()
    endif()
  endforeach()
  if(NOT VANTORA_ASSET_PYTHON)
    message(FATAL_ERROR "No Python 3 with the brotli module found: run scripts/install-deps.sh (python3-brotli).")
  endif()
endif()

function(vantora_embed_assets library function folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(out_cpp ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  set(out_bin ${CMAKE_CURRENT_BINARY_DIR}/${function}.bin)
  add_custom_target(${function}_generate
    COMMAND ${VANTORA_ASSET_PYTHON} ${PROJECT_SOURCE_DIR}/context/generate_assets.py ${folder} ${out_cpp} ${out_bin} ${function}
    BYPRODUCTS ${out_cpp} ${out_bin}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  if(ARG_DEPENDS)
    add_dependencies(${function}_generate ${ARG_DEPENDS})
  endif()
  target_sources(${library} PRIVATE ${out_cpp})
  add_dependencies(${library} ${function}_generate)
endfunction()
