# Starts poiconv-gui with an input and an output name, as a file manager or a
# script would, and compares what it writes with what poiconv writes.
# Arguments: GUI, CLI, SAMPLES, WORK.
set(ENV{QT_QPA_PLATFORM} offscreen)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# input | name given to the window | name the window writes (its kind's extension in lower case)
set(cases
  "cities.csv|cities.dat|cities.dat"
  "cities.csv|cities.ASC|cities.asc"
  "cities.dat|cities.CSV|cities.csv"
  "sights.asc|sights.dat|sights.dat")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 input)
  list(GET parts 1 given)
  list(GET parts 2 written)
  set(gui_dir ${WORK}/gui)
  set(cli_dir ${WORK}/cli)
  file(MAKE_DIRECTORY ${gui_dir} ${cli_dir})

  execute_process(COMMAND ${GUI} ${SAMPLES}/${input} ${gui_dir}/${given}
    RESULT_VARIABLE gui_status TIMEOUT 60)
  execute_process(COMMAND ${CLI} --quiet ${SAMPLES}/${input} ${cli_dir}/${written}
    RESULT_VARIABLE cli_status TIMEOUT 60)
  if(NOT gui_status EQUAL 0 OR NOT cli_status EQUAL 0)
    message(FATAL_ERROR "${input} -> ${given}: poiconv-gui ended with ${gui_status}, poiconv with ${cli_status}")
  endif()
  if(NOT EXISTS ${gui_dir}/${written})
    message(FATAL_ERROR "${input} -> ${given}: poiconv-gui wrote no ${written}")
  endif()
  if(NOT given STREQUAL written AND EXISTS ${gui_dir}/${given})
    message(FATAL_ERROR "${input} -> ${given}: poiconv-gui wrote to the name as given")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${gui_dir}/${written} ${cli_dir}/${written}
    RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${input} -> ${given}: poiconv-gui and poiconv wrote different bytes")
  endif()
  message(STATUS "${input} -> ${given}: ${written} the same")
endforeach()
