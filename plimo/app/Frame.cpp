#include "plimo/app/Frame.h"

#include <array>

using namespace plimo;

TFrameForm* FrameForm = nullptr;

namespace {

// The window's entries in the parameter file, in the file's order. Seeding, restoring and
// saving all go through this one table.
struct TWindowEntry {
    const char* Name; // UTF-8
    bool IsBound;     // one of the four bounds, kept in the store while maximised
    void (*Write)(TFrameForm& Form, TParameter& P, const AnsiString& Name);
    void (*Restore)(TFrameForm& Form, const TParameter& P, const AnsiString& Name);
};

const std::array<TWindowEntry, 10> WindowEntries{{
    {"Left", true,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) { P.WriteInteger(N, F.GetLeft()); },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) { F.SetLeft(P.ReadInteger(N)); }},
    {"Top", true,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) { P.WriteInteger(N, F.GetTop()); },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) { F.SetTop(P.ReadInteger(N)); }},
    {"Width", true,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) { P.WriteInteger(N, F.GetWidth()); },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) { F.SetWidth(P.ReadInteger(N)); }},
    {"Height", true,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) { P.WriteInteger(N, F.GetHeight()); },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
         F.SetHeight(P.ReadInteger(N));
     }},
    {"WindowState", false,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) {
         P.WriteInteger(N, static_cast<int>(F.GetWindowState()));
     },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
         // The window knows three states; any other value keeps the one it has.
         int State = P.ReadInteger(N);
         if (State >= 0 && State <= 2)
             F.SetWindowState(static_cast<TWindowState>(State));
     }},
    {"適当な文字", false,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) { P.WriteText(N, F.Edit1->GetText()); },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
         F.Edit1->SetText(P.ReadText(N));
     }},
    {"FontName", false,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) {
         P.WriteText(N, F.Edit1->GetFont().GetName());
     },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
         F.Edit1->GetFont().SetName(P.ReadText(N));
     }},
    {"FontSize", false,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) {
         P.WriteInteger(N, F.Edit1->GetFont().GetSize());
     },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
         F.Edit1->GetFont().SetSize(P.ReadInteger(N));
     }},
    {"FontStyle", false,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) {
         P.WriteFontStyles(N, F.Edit1->GetFont().GetStyle());
     },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
         F.Edit1->GetFont().SetStyle(P.ReadFontStyles(N));
     }},
    {"FontColor", false,
     [](TFrameForm& F, TParameter& P, const AnsiString& N) {
         P.WriteInteger(N, F.Edit1->GetFont().GetColor());
     },
     [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
         F.Edit1->GetFont().SetColor(P.ReadInteger(N));
     }},
}};

const AnsiString& HeaderLine() {
    return SJIS("Plimo.exe 環境設定ファイル --- このファイルは、編集しないで下さい。");
}

// A published component field of the form: its name, how to set it and how to read it.
struct TField {
    std::string_view Name;
    const TClassInfo& (*Class)();
    bool (*Bind)(TFrameForm& Form, TComponent* Value); // false when Value is of another class
    const TComponent* (*Get)(const TFrameForm& Form);
};

template <class T> struct TFieldClass;
template <class T> struct TFieldClass<T * TFrameForm::*> { using Class = T; };

template <auto Member> constexpr TField Field(std::string_view Name) {
    using T = typename TFieldClass<decltype(Member)>::Class;
    return {Name, &T::StaticClassInfo,
            [](TFrameForm& Form, TComponent* Value) {
                if (Value && !dynamic_cast<T*>(Value))
                    return false;
                Form.*Member = static_cast<T*>(Value);
                return true;
            },
            [](const TFrameForm& Form) -> const TComponent* { return Form.*Member; }};
}

#define PUBLISHED_FIELD(Name) Field<&TFrameForm::Name>(#Name)

// In declaration order.
constexpr TField Fields[] = {
    PUBLISHED_FIELD(Panel1),  PUBLISHED_FIELD(Panel2),     PUBLISHED_FIELD(Label1),
    PUBLISHED_FIELD(Label2),  PUBLISHED_FIELD(Label3),     PUBLISHED_FIELD(Edit1),
    PUBLISHED_FIELD(Label4),  PUBLISHED_FIELD(Label5),     PUBLISHED_FIELD(FontDialog1),
    PUBLISHED_FIELD(Button1), PUBLISHED_FIELD(Parameter1),
};

#undef PUBLISHED_FIELD

} // namespace

const std::string_view FrameFormDescription =
#include "FrameForm.inc"
    ;

TFrameForm::TFrameForm(TComponent* AOwner) : TForm(AOwner) {}

TFrameForm::~TFrameForm() = default;

const TClassInfo& TFrameForm::StaticClassInfo() {
    static const TClassInfo Info("TFrameForm", &TForm::StaticClassInfo(), nullptr, {});
    return Info;
}

void RegisterFrameClasses() {
    RegisterClass(TFrameForm::StaticClassInfo());
}

std::any TFrameForm::MethodAddress(std::string_view Name) {
    if (SameText(Name, "FormShow"))
        return TNotifyEvent([this](TObject* Sender) { FormShow(Sender); });
    if (SameText(Name, "FormCloseQuery"))
        return TCloseQueryEvent(
            [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); });
    if (SameText(Name, "Button1Click"))
        return TNotifyEvent([this](TObject* Sender) { Button1Click(Sender); });
    return TForm::MethodAddress(Name);
}

bool TFrameForm::SetPublishedField(std::string_view Name, TComponent* Value) {
    for (const TField& F : Fields) {
        if (!SameText(Name, F.Name))
            continue;
        if (!F.Bind(*this, Value))
            throw Exception(Format("The field %s is of class %s, not %s",
                                   {F.Name, std::string_view(F.Class().Name()),
                                    std::string_view(Value->ClassInfo().Name())}));
        return true;
    }
    return false;
}

void TFrameForm::Loaded() {
    for (const TField& F : Fields)
        if (!F.Get(*this))
            throw Exception(Format("The form description has no component %s", {F.Name}));
    TForm::Loaded();
}

void TFrameForm::FormShow(TObject*) {
    Parameter1->Open();
    Panel1->SetCaption(Parameter1->GetExeName());
    Panel2->SetCaption(Parameter1->GetFullName());
    if (Parameter1->GetCount() <= 0)
        SeedParameters();
    else
        RestoreParameters();
}

// The store starts from the window as designed; nothing is saved yet.
void TFrameForm::SeedParameters() {
    Parameter1->Add(HeaderLine());
    for (const TWindowEntry& E : WindowEntries)
        E.Write(*this, *Parameter1, Utf8ToAnsi(E.Name));
}

// Each value is applied before the next is read; the first that fails stops the rest.
void TFrameForm::RestoreParameters() {
    for (const TWindowEntry& E : WindowEntries)
        E.Restore(*this, *Parameter1, Utf8ToAnsi(E.Name));
}

// While maximised the store keeps the bounds it holds, so a restore comes back to them.
void TFrameForm::WriteParameters() {
    bool Maximized = GetWindowState() == TWindowState::wsMaximized;
    for (const TWindowEntry& E : WindowEntries)
        if (!(E.IsBound && Maximized))
            E.Write(*this, *Parameter1, Utf8ToAnsi(E.Name));
}

// Another program (an editor, a second Plimo) may save the file at any moment, also while this
// one saves: each try reads the file again if it changed since it was read, writes the ten
// values into its lines and saves only over that file, so that the other program's lines stay.
void TFrameForm::FormCloseQuery(TObject*, bool& CanClose) {
    constexpr int MaxTries = 10;
    for (int tries = 1;; ++tries) {
        if (Parameter1->FileChanged())
            Parameter1->Load(); // unreadable: raises, and the close is refused
        WriteParameters();
        if (Parameter1->SaveIfUnchanged())
            break;
        if (tries == MaxTries) // the file never held still: fail as a save fails
            throw EFCreateError(
                Format(SFCreateError(), {std::string_view(Parameter1->GetFullName())}));
    }
    (void)CanClose; // stays yes: a failed save raises, and that refuses the close
}

void TFrameForm::Button1Click(TObject*) {
    FontDialog1->SetFont(Edit1->GetFont());
    if (FontDialog1->Execute())
        Edit1->SetFont(FontDialog1->GetFont());
}
