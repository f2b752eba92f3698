// Symbol export of the framework's shared library.
#pragma once

#if defined(_WIN32)
#  if defined(QXFW_BUILDING)
#    define QXFW_API __declspec(dllexport)
#  else
#    define QXFW_API __declspec(dllimport)
#  endif
#else
#  define QXFW_API __attribute__((visibility("default")))
#endif
