// The application object: start-up, the forms it owns and the main form, the message loop, the
// session's requests and the error box. Each platform's side runs it over its own toolkit.
#pragma once

#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/FormReader.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/Forms.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIcon;

namespace plimo {

// The platform's part of the application object, defined by each side.
class TNativeApplication;

class TApplication : public TCustomApplication {
public:
    // Starts the platform's toolkit unless it runs (the Qt application, made unless one
    // exists); the title is derived from ExeName. The toolkit gets only the program's name: every
    // argument is ignored. Without a display to show windows on, says so in one line on standard
    // error and ends the program with status 1. On Windows the show request is the one the
    // process was started with.
    TApplication(int& Argc, char** Argv);
    ~TApplication() override;

    // Creates a form of class T from its description; the first becomes the main form. On
    // failure nothing remains of the form and Reference stays as it was.
    // SourceName names the description in the reader's errors.
    template <class T>
    void CreateForm(T*& Reference, std::string_view Description,
                    std::string_view SourceName = "form") {
        auto form = std::make_unique<T>(nullptr);
        ReadComponent(*form, Description, SourceName);
        Reference = form.get();
        AddForm(std::move(form), [&Reference] { Reference = nullptr; });
    }
    TForm* MainForm() const noexcept { return FMainForm; }
    // The application object while it lives, else nullptr.
    static TApplication* Current() noexcept { return FCurrent; }
    // Frees a form created here and empties its reference; the next form, if any, becomes the
    // main form when this one was.
    void DestroyForm(TForm* Form);

    // Shows the main form by the show request and runs the message loop until it closes.
    int Run();
    // Ends the message loop that Run runs; nothing when it does not run.
    void Terminate();

    // The title: the executable's file name up to its first ".", lower case after its first
    // letter. CP932.
    const AnsiString& GetTitle() const noexcept { return FTitle; }
    static AnsiString TitleOf(const AnsiString& ExeName);

    // The request the process was started with: 3 maximised, 7 minimised without activation,
    // anything else normal. Linux has none, so normal unless set.
    void SetShowCmd(int Value) { FShowCmd = Value; }

    // Sets the application's and its forms' icon from an XPM picture; forms created later
    // take it too.
    void SetIcon(const char* const* Xpm);
    // Qt's side: the icon set by SetIcon; nullptr before.
    const QIcon* GetIcon() const noexcept;

    // Reports an exception in the error box and returns what the user chose there; never
    // raises. OffersClose: the exception refused a close (see TErrorBox). Ok when no box shows.
    TErrorBoxAnswer HandleException(std::exception_ptr E, bool OffersClose = false) noexcept;
    // The error box's contents for an exception's CP932 message.
    TErrorBox ErrorBoxFor(const AnsiString& Message) const;
    // The error box's contents for an exception: its message, and for a file that could not be
    // read or written the file and the system's reason.
    TErrorBox ErrorBoxFor(std::exception_ptr E) const;

    // The one hook for the error box: by default the platform's modal message box with the
    // error icon and an OK button, or the two choices of a refused close. Tests put a recorder
    // here.
    static std::function<TErrorBoxAnswer(const TErrorBox&)> ShowErrorBox;

    static constexpr int SW_SHOWMAXIMIZED = 3;
    static constexpr int SW_SHOWMINNOACTIVE = 7;

private:
    friend class TNativeApplication;
    void AddForm(std::unique_ptr<TForm> Form, std::function<void()> Forget);
    // Shows the main form, its state set from the show request, and runs the loop.
    int RunMainForm();
    // Frees the forms, the last first.
    void DestroyForms() noexcept;

    std::unique_ptr<TNativeApplication> FNative;
    struct TOwnedForm {
        std::unique_ptr<TForm> Form;
        std::function<void()> Forget; // empties the caller's reference when the form goes
    };
    std::vector<TOwnedForm> FForms;
    TForm* FMainForm = nullptr;
    AnsiString FTitle;
    int FShowCmd = 1;
    bool FRunning = false;
    static TApplication* FCurrent;
};

} // namespace plimo
