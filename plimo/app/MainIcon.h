// The application's icon "MAINICON": 32 x 32 pixels in 16 colours, as XPM.
#pragma once

extern const char* const* const MAINICON;
