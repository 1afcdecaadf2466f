// The window's controls: TControl (bounds, font, colour, tab order, parent) and TLabel, TPanel,
// TEdit, TButton, with the published properties a form description sets. Each platform gives a
// control its own window (TNativeControl): a Qt widget, or a Win32 window.
#pragma once

#include "plimo/platform/core/Classes.h"
#include "plimo/platform/ui/Graphics.h"

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace plimo {

// The platform's window of a control, defined by each platform's side.
class TNativeControl;

// Alt with a character, which a native field neither types nor acts on (AltGr, which some
// systems report as Ctrl+Alt, still types).
bool IsAltCharacter(const QKeyEvent& Event) noexcept;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Qt's side: the control's widget, owned by the control or by its parent widget once it
    // has one; and where child controls go.
    QWidget* Widget() const noexcept;
    QWidget* ClientWidget() const noexcept;
    // The platform's window of the control.
    TNativeControl& Native() const noexcept { return FNative; }
    TControl* GetParent() const noexcept { return FParent; }

    virtual int GetLeft() const;
    virtual int GetTop() const;
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual void SetLeft(int Value);
    virtual void SetTop(int Value);
    virtual void SetWidth(int Value);
    virtual void SetHeight(int Value);

    const AnsiString& GetCaption() const noexcept { return FCaption; }
    void SetCaption(const AnsiString& Value);

    TFont& GetFont() noexcept { return FFont; }
    const TFont& GetFont() const noexcept { return FFont; }
    void SetFont(const TFont& Value) { FFont.Assign(Value); }
    bool GetParentFont() const noexcept { return FParentFont; }
    void SetParentFont(bool Value);

    TColor GetColor() const noexcept { return FColor; }
    void SetColor(TColor Value);

    int GetTabOrder() const noexcept { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }
    virtual bool GetTabStop() const { return false; }

    void SetParentComponent(TComponent* Parent) override;

    // The platform's scaling: bounds and own fonts by M / D.
    virtual void ChangeScale(int M, int D);
    // The controls whose widgets are children of this one's client widget, in creation order.
    std::vector<TControl*> Controls() const;

protected:
    // Qt's side: takes the widget, and the widget that holds the children when it is another;
    // called once, from the constructor.
    void SetWidget(QWidget* W, QWidget* Client = nullptr);
    // The caption, font or colour has changed: show it.
    virtual void CaptionChanged() {}
    virtual void FontChanged();
    virtual void ColorChanged();
    // Sizes the control to its content where it does so; default nothing.
    virtual void AdjustSize() {}
    // The font and size that waited for the end of the description.
    void LoadingEnded() override;

private:
    void ParentFontChanged(const TFont& ParentFont);
    // Each side's: shows the font on the control's window; puts the window at these bounds.
    void ShowFont();
    void PlaceAt(int Left, int Top, int Width, int Height);

    // Each side makes and frees its TNativeControl.
    struct TNativeDelete {
        void operator()(TNativeControl* Native) const noexcept;
    };
    static TNativeControl* NewNative();

    std::unique_ptr<TNativeControl, TNativeDelete> FNativeHolder;
    TNativeControl& FNative;
    TControl* FParent = nullptr;
    AnsiString FCaption;
    TFont FFont;
    bool FParentFont = true;
    bool FInheritingFont = false;
    bool FFontPending = false; // changed while loading, not yet shown
    TColor FColor = clBtnFace;
    bool FOwnColor = false;
    int FTabOrder = -1;
};

// A caption that sizes itself to its text (AutoSize).
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool GetAutoSize() const noexcept { return FAutoSize; }
    void SetAutoSize(bool Value);
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    // FocusControl: the control that the label names, so that a screen reader reads the
    // caption as that control's name, and that a shortcut in the caption focuses. nullptr for
    // none, and once that control is gone. A form description names it (FocusControl = Edit1);
    // it is found once every component exists, and a name that is no control of the form
    // fails the read.
    TControl* GetFocusControl() const;
    void SetFocusControl(TControl* Value);

    void Loaded() override;

protected:
    void CaptionChanged() override;
    void AdjustSize() override;

private:
    bool FAutoSize = true;
    AnsiString FFocusControlName; // as the description names it, until Loaded finds it
};

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A bevelled area showing its caption centred and clipped; never a tab stop.
class TPanel : public TControl {
public:
    explicit TPanel(TComponent* AOwner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TBevelCut GetBevelOuter() const noexcept { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);

protected:
    void CaptionChanged() override;

private:
    TBevelCut FBevelOuter = TBevelCut::bvRaised;
};

// A one-line text box. AutoSize: its height is its font's text height (ascent plus descent)
// plus eight thin-border heights of one pixel, so it follows its font. AutoSelect: gaining
// the focus other than by the mouse selects the whole text. Typed or pasted text is taken as
// the system code page holds it: a look-alike becomes the code page's own character, and a
// character it cannot hold is left out with a beep and a note, so what the user sees is what
// is stored. Alt with a character types nothing.
class TEdit : public TControl {
public:
    explicit TEdit(TComponent* AOwner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    AnsiString GetText() const;
    void SetText(const AnsiString& Value); // EConvertError for bytes that are not CP932
    bool GetAutoSize() const noexcept { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool GetAutoSelect() const noexcept { return FAutoSelect; }
    void SetAutoSelect(bool Value);
    bool GetTabStop() const override { return true; }
    void SetHeight(int Value) override;

protected:
    void FontChanged() override;
    void ColorChanged() override;
    void AdjustSize() override;

private:
    bool FAutoSize = true;
    bool FAutoSelect = true;
};

class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TNotifyEvent OnClick;
    // As a click of the user: runs OnClick, reporting what it raises.
    void Click();
    bool GetTabStop() const override { return true; }

protected:
    void CaptionChanged() override;
};

} // namespace plimo
