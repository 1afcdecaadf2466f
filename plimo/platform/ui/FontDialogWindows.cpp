// The font dialog over Win32: the system's ChooseFont.
#include "plimo/platform/ui/FontDialog.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Controls.h"
#include "plimo/platform/ui/internal/NativeWindows.h"

#include <commdlg.h>

namespace plimo {

namespace {

// The window of the control that owns the dialog, else the active one.
HWND OwnerWindow(TComponent* Owner) {
    if (auto* control = dynamic_cast<TControl*>(Owner); control && control->Native().Handle)
        return GetAncestor(control->Native().Handle, GA_ROOT);
    return GetActiveWindow();
}

// ChooseFont, from comdlg32 loaded the first time the dialog opens: linked, it and the five
// libraries it needs would load at every start, before the window shows. nullptr when the
// system's copy cannot be loaded.
using TChooseFont = BOOL(WINAPI*)(LPCHOOSEFONTW);
TChooseFont ChooseFontFunction() {
    static const TChooseFont function = [] {
        HMODULE library = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return library ? reinterpret_cast<TChooseFont>(
                             reinterpret_cast<void*>(GetProcAddress(library, "ChooseFontW")))
                       : nullptr;
    }();
    return function;
}

} // namespace

bool TFontDialog::Execute() {
    LOGFONTW lf = native::ToLogFont(FFont);
    CHOOSEFONTW c{};
    c.lStructSize = sizeof c;
    c.hwndOwner = OwnerWindow(Owner());
    c.lpLogFont = &lf;
    c.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    if (FEffects) {
        c.Flags |= CF_EFFECTS;
        c.rgbColors = native::ToColorRef(FFont.GetColor());
    }
    if (FMinFontSize > 0 || FMaxFontSize > 0) {
        c.Flags |= CF_LIMITSIZE;
        c.nSizeMin = FMinFontSize > 0 ? FMinFontSize : 1;
        c.nSizeMax = FMaxFontSize > 0 ? FMaxFontSize : 1638;
    }
    const TChooseFont chooseFont = ChooseFontFunction();
    if (!chooseFont)
        throw Exception("The font dialog is not available");
    if (!chooseFont(&c))
        return false;
    TFont chosen;
    chosen.Assign(FFont);
    chosen.SetName(native::FromWide(lf.lfFaceName));
    // The size in whole points, as the dialog shows it.
    if (c.iPointSize > 0)
        chosen.SetSize((c.iPointSize + 5) / 10);
    else
        chosen.SetHeight(lf.lfHeight);
    TFontStyles styles;
    if (lf.lfWeight >= FW_SEMIBOLD)
        styles.Include(TFontStyle::fsBold);
    if (lf.lfItalic)
        styles.Include(TFontStyle::fsItalic);
    if (lf.lfUnderline)
        styles.Include(TFontStyle::fsUnderline);
    if (lf.lfStrikeOut)
        styles.Include(TFontStyle::fsStrikeOut);
    chosen.SetStyle(styles);
    if (FEffects)
        chosen.SetColor(static_cast<TColor>(c.rgbColors & 0xFFFFFF));
    FFont.Assign(chosen);
    return true;
}

} // namespace plimo
