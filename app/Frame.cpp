#include "plimo/app/Frame.h"

#include <array>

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

// A published field of the form: its name and how to set it.
template <class T>
bool Bind(std::string_view Name, TComponent* Value, std::string_view FieldName, T*& Field) {
    if (!SameText(Name, FieldName))
        return false;
    if (Value && !dynamic_cast<T*>(Value))
        throw Exception(Format("The field %s is of class %s, not %s",
                               {FieldName, std::string_view(T::StaticClassInfo().Name()),
                                std::string_view(Value->ClassInfo().Name())}));
    Field = static_cast<T*>(Value);
    return true;
}

const bool Registered = [] {
    RegisterClass(TParameter::StaticClassInfo());
    RegisterClass(TFrameForm::StaticClassInfo());
    return true;
}();

} // namespace

const std::string_view FrameFormDescription =
#include "FrameForm.inc"
    ;

TFrameForm::TFrameForm(TComponent* AOwner) : TForm(AOwner) {
    (void)Registered;
}

TFrameForm::~TFrameForm() = default;

const TClassInfo& TFrameForm::StaticClassInfo() {
    static const TClassInfo Info("TFrameForm", &TForm::StaticClassInfo(), nullptr, {});
    return Info;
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
    return Bind(Name, Value, "Panel1", Panel1) || Bind(Name, Value, "Panel2", Panel2) ||
           Bind(Name, Value, "Label1", Label1) || Bind(Name, Value, "Label2", Label2) ||
           Bind(Name, Value, "Label3", Label3) || Bind(Name, Value, "Edit1", Edit1) ||
           Bind(Name, Value, "Label4", Label4) || Bind(Name, Value, "Label5", Label5) ||
           Bind(Name, Value, "FontDialog1", FontDialog1) || Bind(Name, Value, "Button1", Button1) ||
           Bind(Name, Value, "Parameter1", Parameter1);
}

void TFrameForm::Loaded() {
    const std::pair<std::string_view, const TComponent*> Fields[] = {
        {"Panel1", Panel1},   {"Panel2", Panel2},         {"Label1", Label1},
        {"Label2", Label2},   {"Label3", Label3},         {"Edit1", Edit1},
        {"Label4", Label4},   {"Label5", Label5},         {"FontDialog1", FontDialog1},
        {"Button1", Button1}, {"Parameter1", Parameter1},
    };
    for (const auto& [Name, Field] : Fields)
        if (!Field)
            throw Exception(Format("The form description has no component %s", {Name}));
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

// A file that changed since it was read at show (another program wrote it, or it could not be
// read then) is read again first, so that its lines are kept; the ten values written over them
// are still this window's.
void TFrameForm::FormCloseQuery(TObject*, bool& CanClose) {
    if (Parameter1->FileChanged())
        Parameter1->Load(); // unreadable: raises, and the close is refused
    WriteParameters();
    Parameter1->Save();
    (void)CanClose; // stays yes: a failed save raises, and that refuses the close
}

void TFrameForm::Button1Click(TObject*) {
    FontDialog1->SetFont(Edit1->GetFont());
    if (FontDialog1->Execute())
        Edit1->SetFont(FontDialog1->GetFont());
}
