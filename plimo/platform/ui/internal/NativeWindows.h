// The Win32 side of the window platform: what its files (*Windows.cpp) share. Inner working of
// the library: not installed.
#pragma once

#include "plimo/platform/ui/Controls.h"
#include "plimo/platform/ui/Forms.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace plimo {

// A control's window. Created at once, in a hidden window of its own until the control gets
// its parent; bounds and font are kept here, since a child window never moves by itself.
class TNativeControl {
public:
    TNativeControl() = default;
    ~TNativeControl();
    TNativeControl(const TNativeControl&) = delete;
    TNativeControl& operator=(const TNativeControl&) = delete;

    HWND Handle = nullptr;
    HFONT Font = nullptr;   // the control's font, made from its TFont
    HBRUSH Brush = nullptr; // its background, for a colour of its own
    COLORREF TextColor = 0; // its font's colour
    COLORREF BackColor = 0; // its background's colour
    bool OwnBack = false;   // the background is the control's own, not its parent's
    int Left = 0, Top = 0, Width = 0, Height = 0;
    // Made or placed when the form's description has been read (see DeferredToLoad).
    bool FontUnmade = false;
    bool PlacePending = false;
    std::vector<TControl*> Children; // in creation order
    int ScrollX = 0, ScrollY = 0;    // a scrolled client's: how far its children are scrolled
    AnsiString FocusControl;         // a label's: the name of the control it names
    bool AutoSelect = true;          // a text box's
};

// A form's top-level window: its window class and procedure.
class TFormWindow {
public:
    explicit TFormWindow(TForm& Form);
    ~TFormWindow();
    TFormWindow(const TFormWindow&) = delete;
    TFormWindow& operator=(const TFormWindow&) = delete;

    HWND Handle = nullptr;
    bool Closed = false;  // the last close question agreed
    HWND Focus = nullptr; // the control that had the focus when the window was left
    bool Iconic = false;  // minimised, as the last WM_SIZE told
    // Back from maximised or minimised: until a second has passed, placements left to take the
    // window back to its normal bounds from where the window manager put it.
    int RestoreTries = 0;
    DWORD RestoredAt = 0;
    bool Restoring() const noexcept {
        return RestoreTries > 0 && GetTickCount() - RestoredAt < 1000;
    }

    int WheelDelta = 0; // of the mouse wheel, short of a notch

    static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L);
    // Shows the window's scroll bar Bar, or hides it, for Extent pixels of which View show.
    void SetScrollBar(int Bar, bool Shown, int Extent, int View);
    // The application is back from the taskbar: Form, its main form, shows again.
    static void ApplicationRestored(TForm& Form);

private:
    void ScrollClient();
    void Scroll(int Bar, int Request, int Lines = 1);
    LRESULT Handle_(UINT Message, WPARAM W, LPARAM L);
    TForm& FForm;
};

// Where a form's window is to be: the bounds it has or comes back to in the normal state.
struct TFormGeometry {
    TBounds Normal{0, 0, 320, 240};
};

namespace native {

// CP932 to UTF-16 and back, through the store's conversions; EConvertError when a text does
// not fit.
std::wstring Wide(std::string_view Ansi);
AnsiString FromWide(std::wstring_view Text);
std::wstring WideFromUtf8(std::string_view Utf8);
std::string Utf8FromWide(std::wstring_view Text);

// The colour as Win32 draws it: a system colour from the system's table.
COLORREF ToColorRef(TColor Color);
// The font's LOGFONT, its height in pixels as TFont keeps it, and the font made from it.
LOGFONTW ToLogFont(const TFont& Font);
HFONT CreateNativeFont(const TFont& Font);
// Ascent plus descent of a font a control holds, and the width of Text drawn in it, in pixels
// (with the overhang of a synthesised bold or italic).
int TextHeightOf(HFONT Font);
int TextWidthOf(HFONT Font, std::wstring_view Text);

// Puts the control's window at its bounds, less how far its parent's client is scrolled.
void Place(const TControl& Control);
// Whether a control owned by Owner waits for the end of its form's description for its font and
// its place: a description sets a control's font and bounds line by line, and the form's Loaded
// arranges its controls, so each window takes its font and place once, then.
bool DeferredToLoad(const TComponent* Owner);
// Makes and shows the font that the control and its children waited with, and places them.
void Settle(TControl& Control);
// The control's font made from its TFont, shown on its window.
void ShowFont(TControl& Control);

// The window that keeps controls until they get their parent.
HWND ParkingWindow();
// The control whose window this is; nullptr for another window.
TControl* ControlOf(HWND Window);
void SetControlOf(HWND Window, TControl* Control);

// The window class of forms, registered once.
const wchar_t* FormClassName();

// The application's own window, which owns the forms and is the taskbar's entry; nullptr
// without an application object.
HWND ApplicationWindow();
// Asks the application's window to show itself, not minimised, unless it shows.
constexpr UINT ShowApplicationEntry = WM_APP + 2;

} // namespace native

} // namespace plimo
