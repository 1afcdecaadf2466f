// The application object's part that is the same on every platform: the title, the forms it
// owns and the show request.
#include "plimo/platform/ui/Application.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/core/Text.h"

#include <algorithm>

namespace plimo {

// Forms are owned in FForms in the order they were added, and FMainForm is a bare pointer into
// that list, so a removal updates both before the form is deleted. Run only sets the main form's
// state; showing it and looping are left to the platform's RunMainForm.
TApplication* TApplication::FCurrent = nullptr;

// With "/" as delimiter, "/opt/PLIMO.v2.exe" gives "Plimo"; a name that starts with "." gives an
// empty title.
AnsiString TApplication::TitleOf(const AnsiString& ExeName) {
    std::size_t slash = LastDelimiter(HostPaths().Delimiters, ExeName);
    AnsiString name = slash == std::string::npos ? ExeName : ExeName.substr(slash + 1);
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.' && ByteType(name, i) == TMbcsByteType::mbSingleByte) {
            name.resize(i);
            break;
        }
    // A trail byte may be an ASCII letter's byte and is part of its character: left alone.
    for (std::size_t i = 1; i < name.size(); ++i)
        if (ByteType(name, i) == TMbcsByteType::mbSingleByte)
            name[i] = AsciiLower(name[i]);
    return name;
}

void TApplication::AddForm(std::unique_ptr<TForm> Form, std::function<void()> Forget) {
    // Must come before the move below, which leaves Form null.
    if (!FMainForm)
        FMainForm = Form.get();
    FForms.push_back({std::move(Form), std::move(Forget)});
}

void TApplication::DestroyForm(TForm* Form) {
    auto it = std::find_if(FForms.begin(), FForms.end(),
                           [Form](const TOwnedForm& F) { return F.Form.get() == Form; });
    if (it == FForms.end())
        return;
    // Taken out of the list first, so that code run by the form's destructor no longer finds it
    // there.
    TOwnedForm owned = std::move(*it);
    FForms.erase(it);
    if (FMainForm == Form)
        FMainForm = FForms.empty() ? nullptr : FForms.front().Form.get();
    owned.Form.reset();
    // Until this call the caller's reference still holds the deleted form's address.
    if (owned.Forget)
        owned.Forget();
}

void TApplication::DestroyForms() noexcept {
    // The list is read afresh each round, so a destructor may itself remove other forms.
    while (!FForms.empty()) {
        TOwnedForm last = std::move(FForms.back());
        FForms.pop_back();
        if (last.Form.get() == FMainForm)
            FMainForm = nullptr;
        last.Form.reset();
        if (last.Forget)
            last.Forget();
    }
}

int TApplication::Run() {
    if (!FMainForm)
        return 0;
    // Any other request leaves the form's own window state alone.
    if (FShowCmd == SW_SHOWMAXIMIZED)
        FMainForm->SetWindowState(TWindowState::wsMaximized);
    else if (FShowCmd == SW_SHOWMINNOACTIVE)
        FMainForm->SetWindowState(TWindowState::wsMinimized);
    return RunMainForm();
}

} // namespace plimo
