#include "plimo/app/Frame.h"

#include <exception>
#include <type_traits>
#include <vector>

using namespace plimo;

TFrameForm* FrameForm = nullptr;

namespace {

// The store's typed writes and reads, chosen by the value's type: WriteValue(P, Name, 5)
// writes an integer, ReadValue<TFontStyles>(P, Name) reads font styles.
void WriteValue(TParameter& P, const AnsiString& Name, std::int32_t Value) {
    P.WriteInteger(Name, Value);
}
void WriteValue(TParameter& P, const AnsiString& Name, const AnsiString& Value) {
    P.WriteText(Name, Value);
}
void WriteValue(TParameter& P, const AnsiString& Name, TFontStyles Value) {
    P.WriteFontStyles(Name, Value);
}
template <class T> T ReadValue(const TParameter& P, const AnsiString& Name);
template <> std::int32_t ReadValue(const TParameter& P, const AnsiString& Name) {
    return P.ReadInteger(Name);
}
template <> AnsiString ReadValue(const TParameter& P, const AnsiString& Name) {
    return P.ReadText(Name);
}
template <> TFontStyles ReadValue(const TParameter& P, const AnsiString& Name) {
    return P.ReadFontStyles(Name);
}

// Where an entry's value lives: the window itself, the text box, or the text box's font.
TFrameForm& Window(TFrameForm& F) {
    return F;
}
TEdit& TextBox(TFrameForm& F) {
    return *F.Edit1;
}
TFont& TextFont(TFrameForm& F) {
    return F.Edit1->GetFont();
}

// The four bounds in the file's order; a bound entry names its place here.
constexpr int TBounds::*BoundFields[] = {&TBounds::Left, &TBounds::Top, &TBounds::Width,
                                         &TBounds::Height};

constexpr int NotABound = -1;

// One of the window's entries in the parameter file.
struct TWindowEntry {
    const char* Name; // UTF-8
    // For the four bounds of the window as restored (which the store keeps while the window is
    // maximised), the place in BoundFields; NotABound for the other entries.
    int RestoredBound;
    void (*Write)(TFrameForm& Form, TParameter& P, const AnsiString& Name);
    void (*Restore)(TFrameForm& Form, const TParameter& P, const AnsiString& Name);
};

// The entry of a property of Target(Form), read with Get and applied with Set, stored as the
// type that Get gives.
template <auto Target, auto Get, auto Set>
constexpr TWindowEntry Entry(const char* Name, int RestoredBound = NotABound) {
    return {Name, RestoredBound,
            [](TFrameForm& F, TParameter& P, const AnsiString& N) {
                WriteValue(P, N, (Target(F).*Get)());
            },
            [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
                using TValue = std::remove_cvref_t<decltype((Target(F).*Get)())>;
                (Target(F).*Set)(ReadValue<TValue>(P, N));
            }};
}

// The state as its ordinal; the window knows three states, and any other value keeps the one
// it has.
constexpr TWindowEntry StateEntry(const char* Name) {
    return {Name, NotABound,
            [](TFrameForm& F, TParameter& P, const AnsiString& N) {
                P.WriteInteger(N, static_cast<int>(F.GetWindowState()));
            },
            [](TFrameForm& F, const TParameter& P, const AnsiString& N) {
                int state = P.ReadInteger(N);
                if (state >= 0 && state <= 2)
                    F.SetWindowState(static_cast<TWindowState>(state));
            }};
}

// In the file's order. Seeding, restoring and saving all go through this one table.
constexpr TWindowEntry WindowEntries[] = {
    Entry<Window, &TFrameForm::GetLeft, &TFrameForm::SetLeft>("Left", 0),
    Entry<Window, &TFrameForm::GetTop, &TFrameForm::SetTop>("Top", 1),
    Entry<Window, &TFrameForm::GetWidth, &TFrameForm::SetWidth>("Width", 2),
    Entry<Window, &TFrameForm::GetHeight, &TFrameForm::SetHeight>("Height", 3),
    StateEntry("WindowState"),
    Entry<TextBox, &TEdit::GetText, &TEdit::SetText>("適当な文字"),
    Entry<TextFont, &TFont::GetName, &TFont::SetName>("FontName"),
    Entry<TextFont, &TFont::GetSize, &TFont::SetSize>("FontSize"),
    Entry<TextFont, &TFont::GetStyle, &TFont::SetStyle>("FontStyle"),
    Entry<TextFont, &TFont::GetColor, &TFont::SetColor>("FontColor"),
};

// Does Each(entry, its name in CP932) for every entry in order; the names are converted once.
template <class TEach> void ForEachEntry(TEach Each) {
    static const std::vector<AnsiString> names = [] {
        std::vector<AnsiString> cp932;
        for (const TWindowEntry& e : WindowEntries)
            cp932.push_back(Utf8ToAnsi(e.Name));
        return cp932;
    }();
    for (std::size_t i = 0; i < names.size(); ++i)
        Each(WindowEntries[i], names[i]);
}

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

// A published handler: its name, and how to make the event that calls it on a form.
struct THandler {
    std::string_view Name;
    std::any (*Make)(TFrameForm& Form);
};

template <void (TFrameForm::*Handler)(TObject*)> std::any Notify(TFrameForm& Form) {
    return TNotifyEvent([&Form](TObject* Sender) { (Form.*Handler)(Sender); });
}
template <void (TFrameForm::*Handler)(TObject*, bool&)> std::any CloseQuery(TFrameForm& Form) {
    return TCloseQueryEvent(
        [&Form](TObject* Sender, bool& CanClose) { (Form.*Handler)(Sender, CanClose); });
}

constexpr THandler Handlers[] = {
    {"FormShow", &Notify<&TFrameForm::FormShow>},
    {"FormCloseQuery", &CloseQuery<&TFrameForm::FormCloseQuery>},
    {"Button1Click", &Notify<&TFrameForm::Button1Click>},
};

} // namespace

const std::string_view FrameFormDescription =
#include "FrameForm.inc"
    ;

TFrameForm::TFrameForm(TComponent* AOwner) : TForm(AOwner) {}

TFrameForm::~TFrameForm() = default;

const TClassInfo& TFrameForm::StaticClassInfo() {
    static const TClassInfo info("TFrameForm", &TForm::StaticClassInfo(), nullptr, {});
    return info;
}

void RegisterFrameClasses() {
    RegisterClass(TFrameForm::StaticClassInfo());
}

std::any TFrameForm::MethodAddress(std::string_view Name) {
    for (const THandler& h : Handlers)
        if (SameText(Name, h.Name))
            return h.Make(*this);
    return TForm::MethodAddress(Name);
}

bool TFrameForm::SetPublishedField(std::string_view Name, TComponent* Value) {
    for (const TField& f : Fields) {
        if (!SameText(Name, f.Name))
            continue;
        if (!f.Bind(*this, Value))
            throw Exception(Format("The field %s is of class %s, not %s",
                                   {f.Name, std::string_view(f.Class().Name()),
                                    std::string_view(Value->ClassInfo().Name())}));
        return true;
    }
    return false;
}

void TFrameForm::Loaded() {
    for (const TField& f : Fields)
        if (!f.Get(*this))
            throw Exception(Format("The form description has no component %s", {f.Name}));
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
    const TBounds bounds = GetBounds();
    for (int i = 0; i < 4; ++i)
        FStoredBounds[i] = bounds.*BoundFields[i];
    ForEachEntry([this](const TWindowEntry& E, const AnsiString& Name) {
        E.Write(*this, *Parameter1, Name);
    });
}

// Each value is applied before the next is read. A value that cannot be read or applied (a
// hand edit, another program's line) costs only itself: it keeps the designed value and the
// rest are restored, so that the close does not write designed values over them. The first
// failure is raised once all are done, and the error box shows it alone.
void TFrameForm::RestoreParameters() {
    std::exception_ptr firstFailure;
    ForEachEntry([&](const TWindowEntry& E, const AnsiString& Name) {
        try {
            E.Restore(*this, *Parameter1, Name);
            if (E.RestoredBound != NotABound)
                FStoredBounds[E.RestoredBound] = Parameter1->ReadInteger(Name);
        } catch (const Exception&) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    });
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// The bounds written are those the window comes back to when restored. While the user has not
// moved or resized the window since it was shown, they are the ones the store held then: bounds
// brought on screen for this run (another monitor layout, another scale) stay as stored, and so
// do bounds the window was maximised over. A bound that could not be read is replaced by the
// window's; one that is missing stays missing while the window is maximised, as the store then
// holds no bounds to come back to.
//
// Where the program may not place its window (Wayland), it never learns where the window is:
// the position lines stay as the file holds them, byte for byte, and only a resize counts.
void TFrameForm::WriteParameters() {
    const bool maximized = GetWindowState() == TWindowState::wsMaximized;
    const bool placed = ProgramPlacesWindows();
    const TBounds bounds = GetNormalBounds();
    const TBounds shown = GetShownBounds();
    const bool moved =
        placed ? bounds != shown : bounds.Width != shown.Width || bounds.Height != shown.Height;
    ForEachEntry([&](const TWindowEntry& E, const AnsiString& Name) {
        if (E.RestoredBound == NotABound) {
            E.Write(*this, *Parameter1, Name);
        } else if (!placed && E.RestoredBound < 2) {
            // Left and Top: not ours to know.
        } else if (const std::optional<std::int32_t>& stored = FStoredBounds[E.RestoredBound];
                   stored && !moved) {
            Parameter1->WriteInteger(Name, *stored);
        } else if (moved || !maximized || Parameter1->HasEntry(Name)) {
            Parameter1->WriteInteger(Name, bounds.*BoundFields[E.RestoredBound]);
        }
    });
}

// Another program (an editor, a second Plimo) may save the file at any moment, also while this
// one saves: the store reads the file again if it changed, the ten values go into its lines and
// the save goes only over that file, so that the other program's lines stay.
void TFrameForm::FormCloseQuery(TObject*, bool& CanClose) {
    Parameter1->SaveMerged([this](TParameter&) { WriteParameters(); });
    (void)CanClose; // stays yes: a failed save raises, and that refuses the close
}

void TFrameForm::Button1Click(TObject*) {
    FontDialog1->SetFont(Edit1->GetFont());
    if (FontDialog1->Execute())
        Edit1->SetFont(FontDialog1->GetFont());
}
