// The controls over Win32: STATIC labels and panels, an EDIT, a BUTTON.
#include "plimo/platform/ui/Controls.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/internal/NativeWindows.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

namespace plimo {

namespace {

const wchar_t* const ControlProperty = L"PlimoControl";

// A control waits, hidden, for its parent in the window of the form that owns it, where most
// controls stay (moving a window to another parent is a round of messages and, under Wine, of
// the server's work); or in the parking window.
HWND MakeWindow(TComponent* Owner, const wchar_t* Class, DWORD Style, DWORD ExStyle = 0) {
    auto* form = dynamic_cast<TForm*>(Owner);
    HWND home = form && form->Native().Handle ? form->Native().Handle : native::ParkingWindow();
    HWND h = CreateWindowExW(ExStyle, Class, L"", WS_CHILD | Style, 0, 0, 0, 0, home, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!h)
        throw Exception(Format("The window of class %s could not be created",
                               {std::string_view(native::Utf8FromWide(Class))}));
    return h;
}

LRESULT CALLBACK ParkingProcedure(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
    return DefWindowProcW(W, M, Wp, Lp);
}

// Whether CP932 holds the UTF-16 text whole.
bool HeldInAnsi(std::wstring_view Text) {
    return CanHoldInAnsi(native::Utf8FromWide(Text));
}

// Text as the code page holds it: a look-alike becomes the code page's own character, one that
// the code page cannot hold (a pair of surrogates among them) is left out.
std::wstring HeldText(std::wstring_view Text, bool& LeftOut) {
    LeftOut = false;
    if (HeldInAnsi(Text))
        return std::wstring(Text);
    std::wstring held;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        wchar_t c = Text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < Text.size())
                ++i; // the pair goes whole
            LeftOut = true;
            continue;
        }
        wchar_t mapped = static_cast<wchar_t>(AnsiLookAlike(static_cast<char32_t>(c)));
        if (HeldInAnsi(std::wstring_view(&mapped, 1)))
            held += mapped;
        else
            LeftOut = true;
    }
    return held;
}

// A beep and a note beside the box that goes by itself: nothing to dismiss mid-typing.
void ReportLeftOut(HWND Box) {
    MessageBeep(MB_ICONWARNING);
    EDITBALLOONTIP tip{};
    tip.cbStruct = sizeof tip;
    tip.pszTitle = L"";
    tip.pszText = L"使えない文字を除きました。";
    tip.ttiIcon = TTI_NONE;
    SendMessageW(Box, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip));
}

// The text box's input: typed characters and pasted text as the code page holds them.
LRESULT CALLBACK EditProcedure(HWND W, UINT M, WPARAM Wp, LPARAM Lp, UINT_PTR, DWORD_PTR Data) {
    auto* native = reinterpret_cast<TNativeControl*>(Data);
    switch (M) {
    case WM_CHAR: {
        wchar_t c = static_cast<wchar_t>(Wp);
        if (c < L' ' || c == 0x7F)
            break;
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF)
                ReportLeftOut(W); // once for the pair
            return 0;
        }
        bool leftOut = false;
        std::wstring held = HeldText(std::wstring_view(&c, 1), leftOut);
        if (leftOut) {
            ReportLeftOut(W);
            return 0;
        }
        return DefSubclassProc(W, M, held[0], Lp);
    }
    case WM_PASTE: {
        if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(W))
            return 0;
        std::wstring text;
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
            if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
                text = p;
                GlobalUnlock(h);
            }
        CloseClipboard();
        // One line, as the box holds.
        text = text.substr(0, text.find_first_of(L"\r\n"));
        bool leftOut = false;
        std::wstring held = HeldText(text, leftOut);
        SendMessageW(W, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(held.c_str()));
        if (leftOut)
            ReportLeftOut(W);
        return 0;
    }
    case WM_GETDLGCODE:
        // Tab moves on; the dialog manager selects the whole text when it enters so, unless
        // the box does not select.
        if (!native->AutoSelect)
            return DefSubclassProc(W, M, Wp, Lp) & ~static_cast<LRESULT>(DLGC_HASSETSEL);
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(W, EditProcedure, 1);
        break;
    default:
        break;
    }
    return DefSubclassProc(W, M, Wp, Lp);
}

} // namespace

namespace native {

HWND ParkingWindow() {
    static HWND parking = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = ParkingProcedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"PlimoParking";
        RegisterClassW(&c);
        // Message-only: no top-level window for the system (under Wine an X window) to make
        // before the first control.
        return CreateWindowExW(0, c.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               c.hInstance, nullptr);
    }();
    return parking;
}

TControl* ControlOf(HWND Window) {
    return Window ? static_cast<TControl*>(GetPropW(Window, ControlProperty)) : nullptr;
}

void SetControlOf(HWND Window, TControl* Control) {
    SetPropW(Window, ControlProperty, Control);
}

} // namespace native

TNativeControl::~TNativeControl() {
    if (Handle && IsWindow(Handle)) {
        RemovePropW(Handle, ControlProperty);
        DestroyWindow(Handle);
    }
    if (Font)
        DeleteObject(Font);
    if (Brush)
        DeleteObject(Brush);
}

// TControl

TNativeControl* TControl::NewNative() {
    return new TNativeControl;
}

void TControl::TNativeDelete::operator()(TNativeControl* Native) const noexcept {
    delete Native;
}

TControl::~TControl() {
    FFont.OnChange = nullptr;
    if (FParent) {
        auto& siblings = FParent->FNative.Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (TControl* c : FNative.Children)
        c->FParent = nullptr;
}

int TControl::GetLeft() const {
    return FNative.Left;
}
int TControl::GetTop() const {
    return FNative.Top;
}
int TControl::GetWidth() const {
    return FNative.Width;
}
int TControl::GetHeight() const {
    return FNative.Height;
}

namespace native {

// Where its parent's client is scrolled to, the control shows that much up and to the left.
void Place(const TControl& Control) {
    TNativeControl& n = Control.Native();
    const TControl* parent = Control.GetParent();
    const int x = parent ? parent->Native().ScrollX : 0, y = parent ? parent->Native().ScrollY : 0;
    n.PlacePending = false;
    if (n.Handle)
        MoveWindow(n.Handle, n.Left - x, n.Top - y, n.Width, n.Height, TRUE);
}

bool DeferredToLoad(const TComponent* Owner) {
    return Owner && Owner->Loading() && dynamic_cast<const TForm*>(Owner);
}

void Settle(TControl& Control) {
    TNativeControl& n = Control.Native();
    if (n.FontUnmade)
        ShowFont(Control);
    if (n.PlacePending)
        Place(Control);
    for (TControl* c : n.Children)
        Settle(*c);
}

void ShowFont(TControl& Control) {
    TNativeControl& n = Control.Native();
    n.FontUnmade = false;
    if (n.Handle) {
        HFONT font = CreateNativeFont(Control.GetFont());
        SendMessageW(n.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (n.Font)
            DeleteObject(n.Font);
        n.Font = font;
        n.TextColor = ToColorRef(Control.GetFont().GetColor());
        InvalidateRect(n.Handle, nullptr, TRUE);
    }
}

} // namespace native

namespace {

// A bound read from the form's description waits for the rest (see DeferredToLoad).
void PlaceBound(const TControl& Control) {
    if (Control.Loading() && native::DeferredToLoad(Control.Owner()))
        Control.Native().PlacePending = true;
    else
        native::Place(Control);
}

// Whether the control's first font waits for the form's description (see DeferredToLoad).
bool FontWaits(TControl& Control, const TComponent* Owner) {
    Control.Native().FontUnmade = native::DeferredToLoad(Owner);
    return Control.Native().FontUnmade;
}

// The font that a control measures its text in.
HFONT MeasuringFont(TControl& Control) {
    if (Control.Native().FontUnmade)
        native::ShowFont(Control);
    return Control.Native().Font;
}

} // namespace

void TControl::SetLeft(int Value) {
    FNative.Left = Value;
    PlaceBound(*this);
}
void TControl::SetTop(int Value) {
    FNative.Top = Value;
    PlaceBound(*this);
}
void TControl::SetWidth(int Value) {
    FNative.Width = std::max(0, Value);
    PlaceBound(*this);
}
void TControl::SetHeight(int Value) {
    FNative.Height = std::max(0, Value);
    PlaceBound(*this);
}

void TControl::SetParentComponent(TComponent* Parent) {
    TControl* p = dynamic_cast<TControl*>(Parent);
    if (!p || !FNative.Handle || !p->FNative.Handle || FParent)
        return;
    FParent = p;
    p->FNative.Children.push_back(this);
    if (::GetParent(FNative.Handle) != p->FNative.Handle)
        SetParent(FNative.Handle, p->FNative.Handle);
    else if (!native::DeferredToLoad(p))
        // On top of its siblings, as a new parent puts it; a loading form orders them at the end.
        SetWindowPos(FNative.Handle, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PlaceBound(*this);
    ShowWindow(FNative.Handle, SW_SHOWNA);
    if (FParentFont)
        ParentFontChanged(p->GetFont());
}

void TControl::PlaceAt(int Left, int Top, int Width, int Height) {
    FNative.Left = Left;
    FNative.Top = Top;
    FNative.Width = Width;
    FNative.Height = Height;
    native::Place(*this);
}

std::vector<TControl*> TControl::Controls() const {
    return FNative.Children;
}

void TControl::ShowFont() {
    native::ShowFont(*this);
}

void TControl::ColorChanged() {
    if (!FOwnColor)
        return;
    FNative.BackColor = native::ToColorRef(FColor);
    FNative.OwnBack = true;
    if (FNative.Brush)
        DeleteObject(FNative.Brush);
    FNative.Brush = CreateSolidBrush(FNative.BackColor);
    if (FNative.Handle)
        InvalidateRect(FNative.Handle, nullptr, TRUE);
}

// TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    Native().Handle = MakeWindow(AOwner, L"STATIC", SS_LEFT | SS_NOPREFIX);
    native::SetControlOf(Native().Handle, this);
    if (!FontWaits(*this, AOwner))
        FontChanged();
}

TControl* TLabel::GetFocusControl() const {
    if (Native().FocusControl.empty() || !Owner())
        return nullptr;
    return dynamic_cast<TControl*>(Owner()->FindComponent(Native().FocusControl));
}

void TLabel::SetFocusControl(TControl* Value) {
    Native().FocusControl = Value ? Value->Name() : AnsiString();
}

void TLabel::CaptionChanged() {
    SetWindowTextW(Native().Handle, native::Wide(GetCaption()).c_str());
}

void TLabel::AdjustSize() {
    if (!FAutoSize || Loading())
        return;
    HFONT font = MeasuringFont(*this);
    Native().Width = native::TextWidthOf(font, native::Wide(GetCaption()));
    Native().Height = native::TextHeightOf(font);
    native::Place(*this);
}

// TPanel

TPanel::TPanel(TComponent* AOwner) : TControl(AOwner) {
    Native().Handle = MakeWindow(AOwner, L"STATIC", SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX);
    native::SetControlOf(Native().Handle, this);
    SetBevelOuter(TBevelCut::bvRaised);
    if (!FontWaits(*this, AOwner))
        FontChanged();
}

void TPanel::SetBevelOuter(TBevelCut Value) {
    FBevelOuter = Value;
    HWND h = Native().Handle;
    LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE) &
                  ~static_cast<LONG_PTR>(WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME);
    if (Value == TBevelCut::bvLowered)
        ex |= WS_EX_STATICEDGE;
    else if (Value == TBevelCut::bvRaised)
        ex |= WS_EX_DLGMODALFRAME;
    SetWindowLongPtrW(h, GWL_EXSTYLE, ex);
    SetWindowPos(h, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TPanel::CaptionChanged() {
    SetWindowTextW(Native().Handle, native::Wide(GetCaption()).c_str());
}

// TEdit

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) {
    Native().Handle =
        MakeWindow(AOwner, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE);
    native::SetControlOf(Native().Handle, this);
    // The default of 30000 characters would cut a longer stored text without a word.
    SendMessageW(Native().Handle, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    SetWindowSubclass(Native().Handle, EditProcedure, 1, reinterpret_cast<DWORD_PTR>(&Native()));
    SetColor(clWindow);
    if (!FontWaits(*this, AOwner))
        FontChanged();
}

AnsiString TEdit::GetText() const {
    int n = GetWindowTextLengthW(Native().Handle);
    std::wstring text(static_cast<std::size_t>(std::max(n, 0)) + 1, L'\0');
    n = GetWindowTextW(Native().Handle, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return native::FromWide(text);
}

void TEdit::SetText(const AnsiString& Value) {
    SetWindowTextW(Native().Handle, native::Wide(Value).c_str());
}

void TEdit::SetAutoSelect(bool Value) {
    FAutoSelect = Value;
    Native().AutoSelect = Value;
}

void TEdit::FontChanged() {
    TControl::FontChanged();
}

void TEdit::ColorChanged() {
    TControl::ColorChanged();
}

// The height of a line in the font and eight one-pixel thin borders.
void TEdit::AdjustSize() {
    if (!FAutoSize || Loading())
        return;
    Native().Height =
        native::TextHeightOf(MeasuringFont(*this)) + 8 * GetSystemMetrics(SM_CYBORDER);
    native::Place(*this);
}

// TButton

TButton::TButton(TComponent* AOwner) : TControl(AOwner) {
    Native().Handle = MakeWindow(AOwner, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
    native::SetControlOf(Native().Handle, this);
    if (!FontWaits(*this, AOwner))
        FontChanged();
}

void TButton::CaptionChanged() {
    SetWindowTextW(Native().Handle, native::Wide(GetCaption()).c_str());
}

} // namespace plimo
