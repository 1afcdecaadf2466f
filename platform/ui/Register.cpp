/*
 * Enters the window platform's component classes in the registry where form descriptions find them
 * by name.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

void RegisterUiClasses() {
    // The static's initialiser runs once, so later calls do nothing.
    static const bool Registered = [] {
        RegisterClass(TControl::StaticClassInfo());
        RegisterClass(TLabel::StaticClassInfo());
        RegisterClass(TPanel::StaticClassInfo());
        RegisterClass(TEdit::StaticClassInfo());
        RegisterClass(TButton::StaticClassInfo());
        RegisterClass(TForm::StaticClassInfo());
        RegisterClass(TFontDialog::StaticClassInfo());
        return true;
    }();
    (void)Registered;
}
