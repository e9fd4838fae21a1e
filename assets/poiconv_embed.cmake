# Data compiled into the programs (the basemap, the font, the country
# borders), so that they need no data file to find wherever they are run
# from, installed or not: a C++ source holding input's bytes as symbol.
function(poiconv_embed input symbol output_variable)
  get_filename_component(name ${input} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_bytes.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/assets/embed_bytes.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/assets/embed_bytes.cmake
    COMMENT "Compiling in ${name}"
    VERBATIM)
  set(${output_variable} ${output} PARENT_SCOPE)
endfunction()
