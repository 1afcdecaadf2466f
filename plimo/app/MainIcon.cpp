/*
 * Exposes the XPM array to the program as one pointer.
 */
#include "plimo/app/MainIcon.h"

#include "plimo/app/MAINICON.xpm"

const char* const* const MAINICON = MAINICON_xpm;
