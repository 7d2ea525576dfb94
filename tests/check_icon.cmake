# Runs the icon generator into a fresh folder and compares its output with the
# committed resource unit and icon file. Called by CTest with GENERATOR, SOURCE
# (the resources folder) and OUT.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${GENERATOR}" "${OUT}/icon.cpp" "${OUT}/ferrith.ico" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_icon failed: ${rc}")
endif()
foreach(f icon.cpp ferrith.ico)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${f}" "${SOURCE}/${f}" RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${f} differs from what make_icon writes: regenerate it")
  endif()
endforeach()
