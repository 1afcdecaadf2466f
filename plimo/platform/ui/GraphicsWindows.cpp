// Fonts, colours and text over GDI.
#include "plimo/platform/ui/Graphics.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/internal/NativeWindows.h"
#include "plimo/platform/ui/internal/Rounding.h"

#include <algorithm>
#include <cwchar>

namespace plimo {

namespace {

// The screen's device context while it is needed.
class TScreenDc {
public:
    // A null window asks for the context of the whole screen. It can fail, so users of Get test
    // for null.
    TScreenDc() : FDc(GetDC(nullptr)) {}
    ~TScreenDc() {
        if (FDc)
            ReleaseDC(nullptr, FDc);
    }
    // A copy would release the same context twice.
    TScreenDc(const TScreenDc&) = delete;
    TScreenDc& operator=(const TScreenDc&) = delete;
    HDC Get() const noexcept { return FDc; }

private:
    HDC FDc;
};

// A font selected into the screen's context while it is measured; made from a TFont, or one
// that a control already holds.
class TMeasure {
public:
    // Only this constructor fills FOwn; a handle passed in by a control is borrowed and outlives
    // the measurement.
    explicit TMeasure(const TFont& Font) : FOwn(native::CreateNativeFont(Font)) { Select(FOwn); }
    explicit TMeasure(HFONT Font) { Select(Font); }
    ~TMeasure() {
        // GDI does not delete a font that is still selected, so the old one goes back first. FDc
        // is a member and releases the context only after this body has run.
        if (FOld)
            SelectObject(FDc.Get(), FOld);
        if (FOwn)
            DeleteObject(FOwn);
    }
    TMeasure(const TMeasure&) = delete;
    TMeasure& operator=(const TMeasure&) = delete;
    // Null unless the font was really selected, so HeightIn and WidthIn return 0 rather than
    // measure some other font.
    HDC Dc() const noexcept { return FOld ? FDc.Get() : nullptr; }

private:
    void Select(HFONT Font) {
        if (FDc.Get() && Font)
            FOld = SelectObject(FDc.Get(), Font);
    }

    TScreenDc FDc;
    HFONT FOwn = nullptr;
    HGDIOBJ FOld = nullptr;
};

int HeightIn(const TMeasure& M) {
    TEXTMETRICW tm{};
    if (!M.Dc() || !GetTextMetricsW(M.Dc(), &tm))
        return 0;
    return tm.tmHeight;
}

int WidthIn(const TMeasure& M, std::wstring_view Text) {
    SIZE size{};
    TEXTMETRICW tm{};
    if (!M.Dc() ||
        !GetTextExtentPoint32W(M.Dc(), Text.data(), static_cast<int>(Text.size()), &size) ||
        !GetTextMetricsW(M.Dc(), &tm))
        return 0;
    // The overhang, the extra width GDI gives synthesised fonts, is added once for the whole text.
    return size.cx + tm.tmOverhang;
}

} // namespace

// Read once: the system's pixels per inch stay as they are while a program runs.
int TScreen::PixelsPerInch() const {
    static const int dpi = [] {
        TScreenDc dc;
        int d = dc.Get() ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
        return d > 0 ? d : 96;
    }();
    return dpi;
}

int TextHeightOf(const TFont& Font) {
    return HeightIn(TMeasure(Font));
}

namespace native {

std::wstring WideFromUtf8(std::string_view Utf8) {
    // The conversion call fails on a length of 0, so empty text is answered here. Below, the first
    // call only counts and the second writes; with an explicit length no terminator is counted. A
    // failed count gives an empty string.
    if (Utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), w.data(), n);
    return w;
}

std::string Utf8FromWide(std::wstring_view Text) {
    if (Text.empty())
        return {};
    // The last two arguments must be null for UTF-8.
    int n = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), s.data(), n,
                            nullptr, nullptr);
    return s;
}

std::wstring Wide(std::string_view Ansi) {
    return WideFromUtf8(AnsiToUtf8(Ansi));
}

AnsiString FromWide(std::wstring_view Text) {
    return Utf8ToAnsi(Utf8FromWide(Text));
}

COLORREF ToColorRef(TColor Color) {
    // The low byte is the system's own colour index: clBtnFace asks for 15. A plain colour needs
    // no swapping, since COLORREF has the same byte order.
    if (Color < 0)
        return GetSysColor(Color & 0xFF);
    return static_cast<COLORREF>(Color & 0xFFFFFF);
}

LOGFONTW ToLogFont(const TFont& Font) {
    LOGFONTW lf{};
    std::int64_t height = Font.GetHeight();
    // GDI would take 0 as its own default height; this keeps it at 9 points, -12 at 96 pixels per
    // inch.
    if (height == 0)
        height = -MulDiv(9, Screen->PixelsPerInch(), 72);
    // GDI reads the sign as TFont does, negative for the character height and positive for the
    // cell, so no trial measurement is needed.
    lf.lfHeight = ClampToInt(height);
    TFontStyles s = Font.GetStyle();
    lf.lfWeight = s.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = s.Contains(TFontStyle::fsItalic);
    lf.lfUnderline = s.Contains(TFontStyle::fsUnderline);
    lf.lfStrikeOut = s.Contains(TFontStyle::fsStrikeOut);
    lf.lfCharSet = Font.GetCharset();
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::wstring face;
    try {
        face = Wide(Font.GetName());
    } catch (const Exception&) {
        // A name that is not CP932 cannot be set; the system's face then.
    }
    // Cuts the name to 31 characters, so that the copy of size() + 1 below still fits the
    // terminator into the 32 of lfFaceName.
    face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    std::wmemcpy(lf.lfFaceName, face.c_str(), face.size() + 1);
    return lf;
}

// The caller owns the handle and must free it with DeleteObject, as TMeasure does.
HFONT CreateNativeFont(const TFont& Font) {
    LOGFONTW lf = ToLogFont(Font);
    return CreateFontIndirectW(&lf);
}

// Font stays the caller's; a null handle gives 0.
int TextHeightOf(HFONT Font) {
    return HeightIn(TMeasure(Font));
}

int TextWidthOf(HFONT Font, std::wstring_view Text) {
    return WidthIn(TMeasure(Font), Text);
}

} // namespace native

} // namespace plimo
