// TFontDialog: the modal font dialog. Over Qt our own (face, style, size, strike-out, underline,
// one of the sixteen basic colours, a sample), since Qt's offers no colour; on Windows the
// system's.
#pragma once

#include "plimo/platform/core/Classes.h"
#include "plimo/platform/ui/Graphics.h"

namespace plimo {

class TFontDialog : public TComponent {
public:
    explicit TFontDialog(TComponent* AOwner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TFont& GetFont() noexcept { return FFont; }
    const TFont& GetFont() const noexcept { return FFont; }
    void SetFont(const TFont& Value) { FFont.Assign(Value); }
    // Bounds of the sizes offered, in points; 0 leaves that side open.
    int GetMinFontSize() const noexcept { return FMinFontSize; }
    void SetMinFontSize(int Value) { FMinFontSize = Value; }
    int GetMaxFontSize() const noexcept { return FMaxFontSize; }
    void SetMaxFontSize(int Value) { FMaxFontSize = Value; }
    // fdEffects: offer strike-out, underline and colour.
    bool GetEffects() const noexcept { return FEffects; }
    void SetEffects(bool Value) { FEffects = Value; }

    // Runs the dialog modally on Font, as a dialog of the owner's window (the active window
    // when no owner has one); true when the user confirmed, and Font then holds the choice.
    // The character set is kept as it was.
    bool Execute();

private:
    TFont FFont;
    int FMinFontSize = 0;
    int FMaxFontSize = 0;
    bool FEffects = true;
};

} // namespace plimo
