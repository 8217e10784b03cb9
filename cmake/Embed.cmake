# embed_text_file(<target> <symbol> <file> [<namespace>]): compiles <file> into <target> as
#   extern const std::string_view <symbol>;
# inside <namespace> when given, declared by the caller's own header.
function(embed_text_file target symbol file)
  set(namespace "")
  if(ARGC GREATER 3)
    set(namespace ${ARGV3})
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol} -DNAMESPACE=${namespace}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
