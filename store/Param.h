// TParameter: a non-visual store of an application's settings as ordered name=value lines in a
// parameter file beside the executable, read and written by name as text, integers or font
// styles. It loads only on Open or Load and saves only on Save.
#pragma once

#include "platform/core/Classes.h"
#include "platform/core/FontStyles.h"
#include "platform/core/StringList.h"

#include <cstdint>
#include <memory>
#include <string_view>

// A read of a name without an entry, or whose entry has an empty value.
class EValueName : public Exception {
    using Exception::Exception;
};

// A write whose name or value holds CR, LF or NUL, which the file cannot keep.
class EInvalidValue : public Exception {
    using Exception::Exception;
};

class TParameter : public TComponent {
public:
    explicit TParameter(TComponent* AOwner);
    ~TParameter() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    AnsiString GetDir() const { return FDir; }
    void SetDir(const AnsiString& Value);
    AnsiString GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& Value);
    AnsiString GetFullName() const;
    AnsiString GetExeName() const { return FExeName; }
    void SetExeName(const AnsiString& Value);

    virtual int GetCount() const;
    virtual int Add(const AnsiString& S);
    virtual void Open();
    virtual void Clear();
    virtual void Insert(int Index, const AnsiString& S);
    virtual void Delete(int Index);
    virtual void Load();
    virtual void Save();

    AnsiString ReadText(const AnsiString& Name) const;
    // The value of Name without raising: true and Value set to it (empty for an entry stored as
    // an empty text) when Name has an entry with a value; false, Value untouched, when it has
    // none or its value is empty, the cases where ReadText raises EValueName. Value keeps its
    // storage, so a loop of reads into one string allocates nothing once it is big enough.
    bool TryReadText(std::string_view Name, AnsiString& Value) const;
    std::int32_t ReadInteger(const AnsiString& Name) const;
    TFontStyles ReadFontStyles(const AnsiString& Name) const;
    void WriteText(const AnsiString& Name, const AnsiString& Value);
    void WriteInteger(const AnsiString& Name, std::int32_t Value);
    void WriteFontStyles(const AnsiString& Name, TFontStyles Value);

    // Line Index as it stands, for callers that show or check the lines.
    std::string_view Strings(int Index) const;

private:
    std::unique_ptr<TStringList> FList;
    AnsiString FDir;
    AnsiString FFileName;
    AnsiString FExeName;
};
