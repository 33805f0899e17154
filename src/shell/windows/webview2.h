// Microsoft's WebView2 SDK header with what MinGW-w64 needs around it. The
// interfaces' GUIDs come from the header's own IID_* constants (MinGW's
// MIDL_INTERFACE drops the uuid attribute, so __uuidof has nothing to read).
#pragma once
#include "platform/windows/win32.h"
// After windows.h, which they build on.
#include <objbase.h>
// The SDK's header last: it takes COM's declarations as given.
#include <WebView2.h>
