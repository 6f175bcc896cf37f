// <windows.h> as every Win32 file of the system includes it: without the
// rarely used parts and without the min/max macros.
#ifndef MORVELT_PLATFORM_WIN32_H_
#define MORVELT_PLATFORM_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // MORVELT_PLATFORM_WIN32_H_
