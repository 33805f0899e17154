// WebView2.h includes "EventToken.h" as Windows' SDK spells it; Debian's
// MinGW-w64 headers have the same declarations as eventtoken.h, and its file
// system tells the two names apart.
#pragma once
#include <eventtoken.h>
