// TStringList: the ordered lines of a parameter file, their entries by name, and the file's byte
// rules for reading and writing them.
#pragma once

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/Export.h"
#include "plimo/platform/core/Text.h"

#include <string>
#include <string_view>
#include <vector>

namespace plimo {

struct TFileSnapshot; // the store's inner working
class TParameter;

// An ordered, unsorted list of lines in the system code page, with entries by name and the
// parameter file's byte rules. A name is the text before a line's first "=" that is not a trail
// byte; the entry of a name is the first such line whose name matches, ASCII case ignored.
class PLIMO_API TStringList {
public:
    TStringList();
    ~TStringList();
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    int Count() const noexcept;
    // Line Index; valid until the list next changes. EStringListError out of range.
    std::string_view Strings(int Index) const;
    int Add(std::string_view S);
    void Insert(int Index, std::string_view S); // Index == Count appends
    void Delete(int Index);
    void Clear() noexcept;

    int IndexOfName(std::string_view Name) const; // -1 when Name has no entry
    // Removes every line whose name is Name (its entry and the later lines of the name), the
    // others keeping their order, in time linear in the lines; how many went.
    int DeleteName(std::string_view Name);
    // The value of Name's entry; empty when there is none.
    std::string_view Values(std::string_view Name) const;
    // Replaces Name's entry in place by Name=Value, in Name's letter case now, or appends it.
    void SetValue(std::string_view Name, std::string_view Value);

    // The whole list as the file holds it: every line followed by CR LF.
    std::string Text() const;
    // Replaces all lines by those of Bytes: a line ends at CR, LF or CR LF; the first NUL ends
    // the text; a final line end adds no empty line.
    void SetText(std::string_view Bytes);

    // EFOpenError (list unchanged) when the file cannot be read, one larger than memory among
    // them.
    void LoadFromFile(const AnsiString& FileName);
    // Every line followed by CR LF, written to a new file renamed over FileName: EFCreateError
    // when the file cannot be created, EWriteError on a short write, and then the old file
    // stays as it was.
    void SaveToFile(const AnsiString& FileName) const;

    // The store's own two (TParameter's): TFileSnapshot is the libraries' inner working.
    // Replaces the lines by the regular file's and tells in Snapshot what was read; false, with
    // the lines kept and Snapshot saying "no file", where FileName names no regular file. A
    // read during which the file changed is not taken: it is read again. EFOpenError (lines and
    // Snapshot kept) when the file cannot be read (one larger than memory among them: ENOMEM),
    // or never holds still for a whole read;
    // EConvertError when the name has no native form.
    bool LoadFromFile(const AnsiString& FileName, TFileSnapshot& Snapshot);
    // SaveToFile, but only over the file that Snapshot saw (or where it saw none, only where
    // there is still none): false, with nothing changed, when it is no longer that. After a
    // save, Snapshot sees the file it wrote. Raises as SaveToFile.
    bool SaveToFileIf(const AnsiString& FileName, TFileSnapshot& Snapshot) const;

private:
    // The store's own, by the name rule above. EntryNames: the names of the entries in the
    // order of their lines, each once, as its entry spells it. MisreadName: whether the line
    // "Name=..." would read back under another name, since Name holds an "=" or its last byte
    // is a lead byte that takes the "=" after it for its trail.
    friend class TParameter;
    enum class TMisread : unsigned char { No, HoldsEquals, TakesEquals };
    std::vector<AnsiString> EntryNames() const;
    static TMisread MisreadName(std::string_view Name) noexcept;

    struct TImpl;
    TImpl* FImpl; // owned; a plain pointer, since <memory> would double what this header costs
};

} // namespace plimo
