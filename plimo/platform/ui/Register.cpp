/*
 * Hands the class information of the controls, the form and the font dialog to RegisterClass, so
 * that a description can name these classes once RegisterUiClasses has run.
 */
#include "plimo/platform/ui/Register.h"

#include "plimo/platform/ui/Controls.h"
#include "plimo/platform/ui/FontDialog.h"
#include "plimo/platform/ui/Forms.h"

namespace plimo {

void RegisterUiClasses() {
    RegisterClass(TControl::StaticClassInfo());
    RegisterClass(TLabel::StaticClassInfo());
    RegisterClass(TPanel::StaticClassInfo());
    RegisterClass(TEdit::StaticClassInfo());
    RegisterClass(TButton::StaticClassInfo());
    RegisterClass(TForm::StaticClassInfo());
    RegisterClass(TFontDialog::StaticClassInfo());
}

} // namespace plimo
