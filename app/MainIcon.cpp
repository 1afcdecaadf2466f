/*
 * Points MAINICON at the XPM array compiled in here, without copying it.
 */
#include "plimo/app/MainIcon.h"

#include "MAINICON.xpm"

const char* const* const MAINICON = MAINICON_xpm;
