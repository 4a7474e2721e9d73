# What the Python module needs, looked for before any library is defined: the libraries it links
# are then compiled as position-independent code, as a shared module needs them.
# Debian's own python3 is the one the package's module is for, whatever python3 comes first on
# PATH; a Python of one's own is still taken when named with -DPython3_EXECUTABLE.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 3.9 COMPONENTS Interpreter Development.Module QUIET)
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 2.6 CONFIG QUIET)
set(review_python_found FALSE)
if(Python3_FOUND AND pybind11_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import numpy, pandas"
                  RESULT_VARIABLE review_python_modules OUTPUT_QUIET ERROR_QUIET)
  if(review_python_modules EQUAL 0)
    set(review_python_found TRUE)
  endif()
endif()
if(review_python_found)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # The module's file name, for the checks of the install tree and the package.
  set(review_python_module recording_review${PYTHON_MODULE_EXTENSION})
  message(STATUS "The Python module is built for ${Python3_EXECUTABLE}")
else()
  message(STATUS "The Python module is not built: it needs pybind11, Python 3's headers, NumPy "
                 "and pandas (bash tools/install_packages.sh test installs them)")
endif()
