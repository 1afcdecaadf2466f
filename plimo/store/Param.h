// TParameter: a non-visual store of an application's settings as ordered name=value lines in a
// parameter file beside the executable, read and written by name as text, integers or font
// styles. It loads only on Open or Load and saves only on Save.
#pragma once

#include "plimo/platform/core/Classes.h"
#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/FontStyles.h"
#include "plimo/platform/core/StringList.h"
#include "plimo/platform/core/Text.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace plimo {

// A read without a default of a name that has no entry, or whose entry has an empty value.
class PLIMO_API EValueName : public Exception {
    using Exception::Exception;
};

// A write that the file cannot keep: a name or value holding CR, LF or NUL; a name holding "=",
// or ending in a lead byte, which the file would read back as another name. Also a path that
// names no file (SetFullName).
class PLIMO_API EInvalidValue : public Exception {
    using Exception::Exception;
};

// SaveMerged gave up: other programs kept saving the file for as long as it tried. The file is as
// they left it. Message() "ファイル %s は他のプログラムが変更し続けているため保存できません"
// with the file's full name; FileName() that name, ErrorCode() 0.
class PLIMO_API EFBusyError : public EStreamError {
    using EStreamError::EStreamError;
};

// Threads: separate stores on separate threads are always safe. Several threads may use one
// store at once through its const functions alone (the reads, Names, HasEntry, Strings,
// GetCount, the paths' getters, FileChanged). What changes a store (a write, DeleteEntry, Load,
// Add, Insert, Delete, Clear, a setter) must not run while another thread uses that store.
// Open reads the process's one application object: make it before the threads that call Open
// start, and destroy it after they end.
class PLIMO_API TParameter : public TComponent {
public:
    // No lines and empty paths; loads nothing until Open or Load. AOwner, when given, frees the
    // store with itself; without one (TParameter p;) the store is the caller's.
    explicit TParameter(TComponent* AOwner = nullptr);
    // Frees the lines without saving them.
    ~TParameter() override;

    // The class as a form description names it, with its properties Dir, FileName and ExeName.
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The file's folder. SetDir("") while ExeName is set gives the executable's folder again.
    AnsiString GetDir() const;
    void SetDir(const AnsiString& Value);
    // The file's name. SetFileName("") while ExeName is set gives the executable's base name
    // with ".ini" again.
    AnsiString GetFileName() const;
    void SetFileName(const AnsiString& Value);
    // Dir and FileName joined by the host's separator ("/"), none added when Dir ends in one;
    // empty while either is empty.
    AnsiString GetFullName() const;
    // The executable whose folder and base name the file takes: a non-empty path fills Dir and
    // FileName where they are empty and leaves them alone where they are not. To bind to the
    // running program without an application object: SetExeName(ExeFileName()) (AppBase.h),
    // then Load.
    AnsiString GetExeName() const;
    void SetExeName(const AnsiString& Value);

    // The number of lines, entries and other lines alike.
    virtual int GetCount() const;
    // Appends line S and returns its index. EInvalidValue, and nothing changes, when S holds
    // CR, LF or NUL.
    virtual int Add(const AnsiString& S);
    // With an application object (a TCustomApplication, or the window's TApplication): sets
    // ExeName to the running executable's path, then calls Load. Without one it does nothing at
    // all, not even Load. Raises what ExeName and Load raise; ExeName stays set if Load fails.
    virtual void Open();
    // Removes every line.
    virtual void Clear();
    // Inserts S before line Index; Index == GetCount() appends. EStringListError for an Index
    // outside 0..GetCount(), EInvalidValue when S holds CR, LF or NUL; nothing changes then.
    virtual void Insert(int Index, const AnsiString& S);
    // Removes line Index. EStringListError, and nothing changes, outside 0..GetCount()-1.
    virtual void Delete(int Index);
    // Replaces every line by the file's when GetFullName() names an existing file. When it names
    // none (never made, deleted since the last Load, or a folder) the lines stay as they are,
    // and FileChanged() keeps telling whether the file differs from the one they came from. A
    // read during which another program changed the file is not taken: the file is read again.
    // A symbolic link on the way is followed only where a save would follow it, when it belongs
    // to the user or to root: anyone else who may write its folder could have planted it to show
    // this program another user's file, whose lines a later save would copy into a file of its
    // own. EFOpenError (lines kept) when the file cannot be read, never holds still for a whole
    // read, is reached through a link that rule refuses (the error code the save gives it,
    // EACCES) or is larger than memory; EConvertError when the name has no form on this host.
    virtual void Load();
    // Writes every line, each followed by CR LF, to a new file renamed over GetFullName(); does
    // nothing while GetFullName() is empty. EFCreateError or EWriteError when it fails, and then
    // the old file and the lines stay as they were.
    virtual void Save();

    // The text of Name's entry: the first line "Name=..." with Name in any ASCII case; "" for a
    // text stored as empty. EValueName when Name has no entry or nothing follows its "=".
    AnsiString ReadText(std::string_view Name) const;
    // As ReadText, but Default where ReadText raises EValueName.
    AnsiString ReadText(std::string_view Name, std::string_view Default) const;
    // The value of Name without raising: true and Value set to it (empty for an entry stored as
    // an empty text) when Name has an entry with a value; false, Value untouched, when it has
    // none or its value is empty, the cases where ReadText raises EValueName. Value keeps its
    // storage, so a loop of reads into one string allocates nothing once it is big enough.
    bool TryReadText(std::string_view Name, AnsiString& Value) const;
    // ReadText converted by StrToInt. EValueName as ReadText; EConvertError when the text is not
    // an integer, an empty text included.
    std::int32_t ReadInteger(std::string_view Name) const;
    // As ReadInteger, but Default where ReadText raises EValueName; a value that is not an
    // integer still raises EConvertError.
    std::int32_t ReadInteger(std::string_view Name, std::int32_t Default) const;
    // The styles whose names ("fsBold", "fsItalic", "fsUnderline", "fsStrikeOut", letter case
    // counting) occur anywhere in ReadText(Name). EValueName as ReadText.
    TFontStyles ReadFontStyles(std::string_view Name) const;
    // As ReadFontStyles, but Default where ReadText raises EValueName.
    TFontStyles ReadFontStyles(std::string_view Name, TFontStyles Default) const;
    // Replaces Name's entry in place by Name=Value, in Name's letter case now, or appends it; an
    // empty Value is stored as the byte 0x1A. EInvalidValue, and nothing changes, when Name or
    // Value holds CR, LF or NUL, and when Name holds "=" or ends in a CP932 lead byte: the file
    // would read such a line back under another name.
    void WriteText(std::string_view Name, std::string_view Value);
    // WriteText of Value in decimal. EInvalidValue as WriteText.
    void WriteInteger(std::string_view Name, std::int32_t Value);
    // WriteText of "[fsBold,fsItalic,fsUnderline,fsStrikeOut]" with only the members Value
    // holds, in that order ("[]" for none). EInvalidValue as WriteText.
    void WriteFontStyles(std::string_view Name, TFontStyles Value);

    // The names of the entries in the order of their lines, each once, spelt as the line of its
    // entry (the first line of the name) spells it. A line "Name=" with nothing after "=" is an
    // entry too, though ReadText reports it as missing; other lines have no name.
    std::vector<AnsiString> Names() const;
    // Whether Name has an entry: a line "Name=..." with Name in any ASCII case, also one with
    // nothing after "=" (the lines Names lists and DeleteEntry removes).
    bool HasEntry(std::string_view Name) const;
    // Removes every line of Name (its entry and the later lines of the same name, which reads
    // never reach), so that Name reads as missing; the other lines keep their order. Returns
    // how many lines went: 0 when Name has no entry. Takes time linear in the lines, however
    // many of them are Name's.
    int DeleteEntry(std::string_view Name);
    // Binds the store to the file Path in one call: Dir becomes Path's folder ("." when Path has
    // none, so that "app.ini" is the current folder's) and FileName the rest, whatever ExeName
    // says. EInvalidValue, and nothing changes, when Path is empty or ends in "/".
    void SetFullName(std::string_view Path);

    // Line Index as it stands, valid until the lines next change. EStringListError outside
    // 0..GetCount()-1.
    std::string_view Strings(int Index) const;

    // Whether the file FullName names is no longer as the last Load that read it found it, or as
    // the last SaveIfUnchanged that saved wrote it (another file, another size, modification or
    // change time, other bytes; or it came or went): someone, this store's own Save included,
    // has written or removed it since. A Load that finds no file changes nothing here, since the
    // lines still come from the file it last read. False while FullName is empty, and before
    // any Load has read a file while there is none.
    bool FileChanged() const;

    // --- Saving beside other programs -------------------------------------------------------
    // Another program (an editor, a second copy of the same program, a sync tool) may save the
    // file between this store's Load and its save. SaveIfUnchanged saves only over the file the
    // lines were read from, so that a caller can read the file again, apply its own values and
    // save once more, and lose nothing of the other program's; SaveMerged does all of that:
    //
    //     P.SaveMerged([&](TParameter& Lines) { WriteMyValues(Lines); });
    //
    // What it promises: a save of another program that has put its file under the name (by
    // rename, as editors do) or finished writing it in place before this save takes the name
    // is seen, and this save then changes nothing and answers false. A change that leaves the
    // size and the times as they were (two writes within one tick of the file system's clock, a
    // write through a shared mapping, a write whose times were set as it began and whose bytes
    // landed later) is seen too, by the bytes, in a file of up to 64 KiB, or in a bigger one read
    // within that tick of its last change (within seconds of it where the times are coarse or
    // come from another machine, and on Windows); in a bigger file read later, it is not: the
    // size and the times alone tell its changes, so that a save does not read it all. What it
    // cannot either: a program that holds the file open and writes into it after this save took
    // the name (one that writes in place and never finishes) writes into the file that was
    // replaced, and that is lost; one that has emptied the file to rewrite it and not yet
    // written when this save reads it loses what it was to write back. A save put back because
    // the file changed held the name for a moment (microseconds; as long as the folder's flush
    // where the change came during it, or showed in the bytes alone): a program that read the
    // file and saved within that moment saved over what goes back. Where the file system cannot
    // exchange two names (NFS), a save in the last moment before the rename is not seen; so on
    // Windows, which checks the file once more just before its rename and not after it, for a
    // save of another program or session (this store's saves in one session take turns at that
    // check and the rename, unless one waited its turn out).

    // Save, but only when the file is still what the last Load read (or, when that found no
    // file, there is still none), checked when the save starts, just before and just after its
    // new file takes the name, and once more after the folder is flushed (on Windows when the
    // save starts and just before the rename): by the size and the times at each, and by the
    // bytes, where they are compared (above), at the last; then true, and
    // FileChanged() false until someone else writes. False, with the file and the lines as they
    // were, when another program has changed the file since: Load and write the values again.
    // True, doing nothing, while FullName is empty. Raises as Save. A save that meets another
    // save of the same file (its file swapped under the name again and again while this one
    // looked; on Windows also the file held open by others for longer than the save waits, as
    // saves at once hold it) answers false as well.
    bool SaveIfUnchanged();

    // Saves the caller's values beside whatever other programs have saved meanwhile: reads the
    // file again when it changed since the lines were read (FileChanged, then Load), lets
    // WriteValues write the caller's values into the lines, and saves only over the file it
    // read (SaveIfUnchanged). When another program saved in between, it tries again after a
    // pause picked at random, longer after each miss (from about the time a try takes to 64
    // times that), so that programs that close at once fall out of step and each saves in
    // turn; for about ten seconds at most, then EFBusyError, the lines holding the last try's
    // values and the file as the other programs left it. A Load that never finds the file still
    // for a whole read (EFOpenError with FileBusyErrorCode()) is such a miss too: the lines
    // stay, take the values, and the next try reads again. What else Load, WriteValues and the
    // save raise goes to the caller at once, with the lines as that step leaves them. WriteValues
    // runs once per try, over the lines read again or, where the file did not change, over
    // those of the try before: it should set values, not add to the lines' own. While FullName
    // is empty, WriteValues runs once and nothing is saved.
    void SaveMerged(const std::function<void(TParameter&)>& WriteValues);

private:
    // The lines, the paths and what the last Load or save saw of the file: private, so that
    // they can change without changing the library's ABI. Owned; a plain pointer, since
    // <memory> would double what including this header costs.
    struct TImpl;
    TImpl* FImpl;
};

// Makes TParameter a class that form descriptions may name. A program calls it once at start-up
// before it reads a description; calling it again does nothing.
PLIMO_API void RegisterParamClasses();

} // namespace plimo
