// TFrameForm: the demonstration window. It shows the executable's path and its parameter file's
// path, a text in a chosen font, and keeps its bounds, state, text and font in Parameter1.
#pragma once

#include "plimo/platform/ui/Controls.h"
#include "plimo/platform/ui/FontDialog.h"
#include "plimo/platform/ui/Forms.h"
#include "plimo/store/Param.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string_view>

class TFrameForm : public plimo::TForm {
public:
    explicit TFrameForm(plimo::TComponent* AOwner);
    ~TFrameForm() override;

    static const plimo::TClassInfo& StaticClassInfo();
    const plimo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Published components, set by the form description.
    plimo::TPanel* Panel1 = nullptr;
    plimo::TPanel* Panel2 = nullptr;
    plimo::TLabel* Label1 = nullptr;
    plimo::TLabel* Label2 = nullptr;
    plimo::TLabel* Label3 = nullptr;
    plimo::TEdit* Edit1 = nullptr;
    plimo::TLabel* Label4 = nullptr;
    plimo::TLabel* Label5 = nullptr;
    plimo::TFontDialog* FontDialog1 = nullptr;
    plimo::TButton* Button1 = nullptr;
    plimo::TParameter* Parameter1 = nullptr;

    // Published handlers.
    void FormShow(plimo::TObject* Sender);
    void FormCloseQuery(plimo::TObject* Sender, bool& CanClose);
    void Button1Click(plimo::TObject* Sender);

    std::any MethodAddress(std::string_view Name) override;
    bool SetPublishedField(std::string_view Name, plimo::TComponent* Value) override;
    // Raises naming the first published component that the description did not create.
    void Loaded() override;

private:
    void SeedParameters();
    void RestoreParameters();
    void WriteParameters();

    // Left, Top, Width and Height as the store held them when the window was shown (seeded or
    // read); empty where they could not be read.
    std::optional<std::int32_t> FStoredBounds[4];
};

// Makes TFrameForm a class that form descriptions may name; the program's start-up calls it
// once, after the store's and the window platform's own.
void RegisterFrameClasses();

// The form description of TFrameForm, embedded when the program is built (UTF-8).
extern const std::string_view FrameFormDescription;

// The application's main window.
extern TFrameForm* FrameForm;
