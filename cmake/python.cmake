# The Python interpreter of the tools under tools/ and of their tests. Debian's packages
# (python3-matplotlib) are installed for /usr/bin/python3, which another python3 earlier on the
# PATH (pyenv, a virtualenv) would not see: that one is preferred when it exists.
include_guard(GLOBAL)
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python for tools/ and their tests")
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)
