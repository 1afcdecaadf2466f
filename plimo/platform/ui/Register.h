// The window platform's classes that form descriptions may name.
#pragma once

namespace plimo {

// Registers TControl, TLabel, TPanel, TEdit, TButton, TForm and TFontDialog. A program calls it
// once at start-up, before it reads a description; calling it again does nothing.
void RegisterUiClasses();

} // namespace plimo
