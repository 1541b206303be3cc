// <windows.h> for the Windows screen and the Win32 front-end, read beside the window's own
// headers.
//
// Screen.h declares a POINT and an HDC of its own (the screen seam's types), which clash with
// the ones <windows.h> declares. Only those two type names are renamed while it is read: the
// system's are Win32Point and Win32Dc here; every structure, handle and function is unchanged.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
// <windows.h> comes before the headers that build on it.
// clang-format off
#define POINT Win32Point
#define HDC Win32Dc
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#undef HDC
#undef POINT
// clang-format on
