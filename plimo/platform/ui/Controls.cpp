// The controls' part that is the same on every platform: the published properties, the
// caption, the parent's font, the colour and the focus control's name.
#include "plimo/platform/ui/Controls.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/GraphicsValues.h"

#include <utility>

namespace plimo {

using namespace published;

// A font given to the control is its own from then on; one it takes from its parent is not.
TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FNativeHolder(NewNative()), FNative(*FNativeHolder) {
    // Runs on a change to FFont, whether set directly or by ParentFontChanged. FInheritingFont
    // tells the two apart: clear means the control was given its own font, so FParentFont drops
    // and later changes of the parent's font pass it by.
    FFont.OnChange = [this] {
        if (!FInheritingFont)
            FParentFont = false;
        FontChanged();
    };
}

void TControl::SetCaption(const AnsiString& Value) {
    if (Value == FCaption)
        return;
    AnsiToUtf8(Value); // refuse bytes that are not CP932 before taking them
    // Stored before CaptionChanged and AdjustSize, since the overrides read the caption back
    // through GetCaption to show and measure it.
    FCaption = Value;
    CaptionChanged();
    AdjustSize();
}

// With no parent yet, true only sets the flag, and SetParentComponent takes the font later. False
// leaves the font as it is.
void TControl::SetParentFont(bool Value) {
    FParentFont = Value;
    if (Value && FParent)
        ParentFontChanged(FParent->GetFont());
}

void TControl::ParentFontChanged(const TFont& ParentFont) {
    if (FFont.SameAs(ParentFont))
        return;
    FInheritingFont = true;
    try {
        FFont.Assign(ParentFont);
    } catch (...) {
        // Left set, the flag would make the next font given directly pass for an inherited one.
        FInheritingFont = false;
        throw;
    }
    FInheritingFont = false;
}

void TControl::SetColor(TColor Value) {
    // Not set back afterwards. Until it is set, TControl::ColorChanged leaves the window's colour
    // alone, so the default FColor is not painted.
    FOwnColor = true;
    FColor = Value;
    ColorChanged();
}

// While the description is read, each Font.* line would match and measure a font the window
// never shows; the font is shown once, when loading ends.
void TControl::FontChanged() {
    if (Loading())
        FFontPending = true;
    else
        ShowFont();
    // Runs during loading too. Each child that takes the font goes through its own FontChanged,
    // which carries the change down the tree.
    for (TControl* c : Controls())
        if (c->FParentFont)
            c->ParentFontChanged(FFont);
    if (!Loading())
        AdjustSize();
}

// Bounds and the control's own font by M / D, and so its children.
void TControl::ChangeScale(int M, int D) {
    // PlaceAt sets all four bounds at once, without the SetWidth and SetHeight overrides that
    // would resize to the content midway. With M = 120 and D = 96, a Left of 8 becomes 10.
    PlaceAt(MulDiv(GetLeft(), M, D), MulDiv(GetTop(), M, D), MulDiv(GetWidth(), M, D),
            MulDiv(GetHeight(), M, D));
    // An inherited font is scaled through the parent, whose FontChanged hands it down; scaling it
    // here too would apply M / D twice, taking a height of 16 to 20 and then 25.
    if (!FParentFont)
        FFont.SetHeight(MulDiv(FFont.GetHeight(), M, D));
    for (TControl* c : Controls())
        c->ChangeScale(M, D);
    // Comes last, so that an auto-sized control measures the scaled font in place of its scaled
    // bounds.
    AdjustSize();
}

void TControl::LoadingEnded() {
    if (FFontPending) {
        // Cleared first, then FontChanged shows the font and does the AdjustSize itself. The other
        // branch makes up for the sizing that was skipped during loading.
        FFontPending = false;
        FontChanged();
    } else {
        AdjustSize();
    }
}

const TClassInfo& TControl::StaticClassInfo() {
    // The setters of the bounds are virtual, so a call through these pointers reaches an override
    // such as TLabel::SetWidth.
    static const TClassInfo info("TControl", &TComponent::StaticClassInfo(), nullptr,
                                 std::vector<TPropInfo>{
                                     Prop<&TControl::SetLeft>("Left", Integer),
                                     Prop<&TControl::SetTop>("Top", Integer),
                                     Prop<&TControl::SetWidth>("Width", Integer),
                                     Prop<&TControl::SetHeight>("Height", Integer),
                                     Prop<&TControl::SetParentFont>("ParentFont", Boolean),
                                     Prop<&TControl::SetColor>("Color", Color),
                                     Prop<&TControl::SetTabOrder>("TabOrder", Integer),
                                 } + FontProperties<TControl>());
    return info;
}

void TLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustSize();
}

void TLabel::SetWidth(int Value) {
    TControl::SetWidth(Value);
    // With AutoSize on, the measured width replaces the given one at once, or when loading ends.
    AdjustSize();
}

void TLabel::SetHeight(int Value) {
    TControl::SetHeight(Value);
    AdjustSize();
}

void TLabel::Loaded() {
    TControl::Loaded();
    if (FFocusControlName.empty())
        return;
    // Emptied before the search, so a second call does nothing, even after this one has thrown.
    const AnsiString name = std::exchange(FFocusControlName, AnsiString());
    auto* control = dynamic_cast<TControl*>(Owner() ? Owner()->FindComponent(name) : nullptr);
    if (!control || control == this)
        throw Exception(Format("FocusControl names %s, which is no other control of the form",
                               {std::string_view(name)}));
    SetFocusControl(control);
}

const TClassInfo& TLabel::StaticClassInfo() {
    // TControl's own table has no Caption, so each class that publishes one lists it.
    static const TClassInfo info(
        "TLabel", &TControl::StaticClassInfo(),
        [](TComponent* Owner) -> TComponent* { return new TLabel(Owner); },
        {Prop<&TControl::SetCaption>("Caption", String),
         Prop<&TLabel::SetAutoSize>("AutoSize", Boolean),
         {"FocusControl", [](TComponent& I, const TFormValue& V, TComponent&) {
              As<TLabel>(I).FFocusControlName = Ident(V);
          }}});
    return info;
}

const TClassInfo& TPanel::StaticClassInfo() {
    // Static, so the lambda below can use it without a capture.
    static constexpr TIdentValue<TBevelCut> cuts[] = {{"bvNone", TBevelCut::bvNone},
                                                      {"bvLowered", TBevelCut::bvLowered},
                                                      {"bvRaised", TBevelCut::bvRaised},
                                                      {"bvSpace", TBevelCut::bvSpace}};
    static const TClassInfo info(
        "TPanel", &TControl::StaticClassInfo(),
        [](TComponent* Owner) -> TComponent* { return new TPanel(Owner); },
        {Prop<&TControl::SetCaption>("Caption", String),
         Prop<&TPanel::SetBevelOuter>("BevelOuter",
                                      [](const TFormValue& V) { return IdentValue(V, cuts); })});
    return info;
}

void TEdit::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustSize();
}

void TEdit::SetHeight(int Value) {
    TControl::SetHeight(Value);
    // Only the height follows the font, so TEdit leaves SetWidth as it is.
    AdjustSize();
}

const TClassInfo& TEdit::StaticClassInfo() {
    static const TClassInfo info("TEdit", &TControl::StaticClassInfo(),
                                 [](TComponent* Owner) -> TComponent* { return new TEdit(Owner); },
                                 {Prop<&TEdit::SetText>("Text", String),
                                  Prop<&TEdit::SetAutoSize>("AutoSize", Boolean),
                                  Prop<&TEdit::SetAutoSelect>("AutoSelect", Boolean)});
    return info;
}

void TButton::Click() {
    // With no handler set, a click does nothing.
    if (OnClick)
        RunHandler([this] { OnClick(this); });
}

const TClassInfo& TButton::StaticClassInfo() {
    static const TClassInfo info(
        "TButton", &TControl::StaticClassInfo(),
        [](TComponent* Owner) -> TComponent* { return new TButton(Owner); },
        {Prop<&TControl::SetCaption>("Caption", String), Event<&TButton::OnClick>("OnClick")});
    return info;
}

} // namespace plimo
