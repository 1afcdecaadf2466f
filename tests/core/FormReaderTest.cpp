// The form reader against small classes of its own: what good descriptions build, and that every
// bad one names its line and leaves the root as it was.
#include "plimo/platform/core/FormReader.h"
#include "plimo/platform/core/Published.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace plimo;

namespace {

// One log for the whole program, filled by the Loaded methods. It carries over from one read to
// the next, so a test that compares it must clear it first.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// The ordinary component of the descriptions. Its setters store what the reader passes in public
// fields, where the checks read it back.
class TFormItem : public TComponent {
public:
    using TComponent::TComponent;
    // Defined further down, because its property table uses As and Need, which come later.
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // Records the enclosing object, which is separate from the owner: a nested item has the item
    // around it as parent but the root as owner.
    void SetParentComponent(TComponent* P) override { Parent = P; }
    void Loaded() override {
        // Throws before the log entry is written, so a failed item never appears as loaded. The
        // reader puts the component's name before this text.
        if (FailOnLoad)
            throw Exception("cannot settle");
        Log().push_back(Name());
    }

    std::int64_t Count = 0;
    AnsiString Caption;
    std::vector<AnsiString> Style;
    AnsiString FontName;
    AnsiString Kind;
    TNotifyEvent OnClick;
    TComponent* Parent = nullptr;
    bool FailOnLoad = false;
};

// A component of another class, for a field that cannot take it.
class TFormOther : public TComponent {
public:
    using TComponent::TComponent;
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info("TFormOther", &TComponent::StaticClassInfo(),
                                     [](TComponent* Owner) { return new TFormOther(Owner); }, {});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TFormRoot : public TComponent {
public:
    // The starting name differs from the names in the descriptions, so a test can tell whether a
    // failed read left the root's name alone.
    TFormRoot() : TComponent(nullptr) { SetName("Before"); }
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::any MethodAddress(std::string_view Name) override {
        // The handler comes back inside a std::any as a TNotifyEvent. It captures this root, so it
        // must not be called after the root is gone. Other names give an empty any, which the
        // reader reports as an unknown handler.
        if (Name == "ItemClick")
            return TNotifyEvent([this](TObject*) { ++Clicks; });
        return {};
    }
    bool SetPublishedField(std::string_view Name, TComponent* Value) override {
        // False says that the root has no field of this name, which is no error: Item2 and Item3
        // are read without one.
        if (Name != "Item1")
            return false;
        // The type is checked before the static_cast below, which would otherwise turn a
        // TFormOther into a bad pointer. Null passes the check and clears the field.
        if (Value && !dynamic_cast<TFormItem*>(Value))
            throw Exception("Item1 must be a TFormItem");
        Item1 = static_cast<TFormItem*>(Value);
        return true;
    }
    // Logs a fixed word instead of its name, so the root's entry stands out from those of the
    // items.
    void Loaded() override { Log().push_back("root"); }

    TFormItem* Item1 = nullptr;
    std::int64_t Tag = 0;
    int Clicks = 0;
};

using published::As;

// The reader's own values, 64-bit integers and sets of any names, as they come.
void Need(const TFormValue& V, TFormValue::TKind Kind, const char* What) {
    // The text thrown here becomes the tail of the reader's message: Count = 'seven' ends as
    // "property 'Count' of TFormItem: an integer is needed".
    if (V.Kind != Kind)
        throw Exception(std::string(What) + " is needed");
}

const TClassInfo& TFormItem::StaticClassInfo() {
    using K = TFormValue::TKind;
    // Each entry pairs a property name with a setter that gets the component, the value and a
    // further component. Font.Name is one entry with a dot in its key, not a property of a nested
    // object. FailOnLoad ignores its value: naming the property is enough to set the flag.
    static const TClassInfo info(
        "TFormItem", &TComponent::StaticClassInfo(),
        [](TComponent* Owner) { return new TFormItem(Owner); },
        {
            {"Count",
             [](TComponent& I, const TFormValue& V, TComponent&) {
                 // The kind is checked before the value is stored, so a value of the wrong kind
                 // leaves Count as it was.
                 Need(V, K::Integer, "an integer");
                 As<TFormItem>(I).Count = V.Integer;
             }},
            {"Caption", [](TComponent& I, const TFormValue& V,
                           TComponent&) { As<TFormItem>(I).Caption = published::String(V); }},
            {"Style",
             [](TComponent& I, const TFormValue& V, TComponent&) {
                 Need(V, K::Set, "a set");
                 As<TFormItem>(I).Style = V.Items;
             }},
            {"Font.Name", [](TComponent& I, const TFormValue& V,
                             TComponent&) { As<TFormItem>(I).FontName = published::String(V); }},
            {"Kind", [](TComponent& I, const TFormValue& V,
                        TComponent&) { As<TFormItem>(I).Kind = published::Ident(V); }},
            {"FailOnLoad", [](TComponent& I, const TFormValue&,
                              TComponent&) { As<TFormItem>(I).FailOnLoad = true; }},
            published::Event<&TFormItem::OnClick>("OnClick"),
        });
    return info;
}

const TClassInfo& TFormRoot::StaticClassInfo() {
    // No factory is needed, since each test makes the root itself and the reader fills that
    // existing object.
    static const TClassInfo info("TFormRoot", &TComponent::StaticClassInfo(), nullptr,
                                 {{"Tag", [](TComponent& I, const TFormValue& V, TComponent&) {
                                       Need(V, TFormValue::TKind::Integer, "an integer");
                                       As<TFormRoot>(I).Tag = V.Integer;
                                   }}});
    return info;
}

// Not a component at all, and a component without a factory.
const TClassInfo& PlainInfo() {
    // Without a parent this class does not descend from TComponent. It has no factory either, yet
    // the expected message is "is not a component", so that check has to come first.
    static const TClassInfo info("TFormPlain", nullptr, nullptr, {});
    return info;
}
const TClassInfo& AbstractInfo() {
    // Descends from TComponent but has no factory, which leads to the other refusal, "cannot be
    // created".
    static const TClassInfo info("TFormAbstract", &TComponent::StaticClassInfo(), nullptr, {});
    return info;
}

TFormItem& Item(TFormRoot& R, int Index) {
    // The root lists its components in creation order, nested ones included, so an index follows
    // the order of the object lines and not the depth.
    return As<TFormItem>(*R.Components(Index));
}

class FormReaderTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, as the reader finds the classes of inner
    // objects by name. TFormRoot is not registered: the outer object's class is compared with that
    // of the root passed in.
    static void SetUpTestSuite() {
        RegisterClass(TFormItem::StaticClassInfo());
        RegisterClass(TFormOther::StaticClassInfo());
        RegisterClass(PlainInfo());
        RegisterClass(AbstractInfo());
    }
};

std::string Nested(int Levels) {
    std::string S = "object Root1: TFormRoot\n";
    for (int i = 2; i <= Levels; ++i)
        S += "object I" + std::to_string(i) + ": TFormItem\n";
    // The ends follow all the object lines; an end after each object would make siblings instead
    // of levels.
    for (int i = 1; i <= Levels; ++i)
        S += "end\n";
    return S;
}

struct TGoodCase {
    const char* Name;
    std::string Description;
    // Called after a read without error, so it may index the components that the description
    // creates.
    std::function<void(TFormRoot&)> Check;
};

TEST_F(FormReaderTest, GoodDescriptions) {
    const TGoodCase Cases[] = {
        {"EmptyFormNamesTheRootAndLoadsIt", "object Root1: TFormRoot\nend",
         [](TFormRoot& R) {
             EXPECT_EQ(R.Name(), "Root1");
             EXPECT_EQ(R.ComponentCount(), 0);
             // Loaded is called on the root even when it has no components.
             EXPECT_EQ(Log(), std::vector<std::string>{"root"});
         }},
        {"ValuesOfEveryKind",
         "object Root1: TFormRoot\n"
         "  Tag = $1F\n"
         "  object Item1: TFormItem\n"
         "    Count = -42\n"
         "    Caption = 'It''s ' + '東京'\n"
         "    Style = [fsBold, fsItalic]\n"
         "    Font.Name = 'ＭＳ Ｐゴシック'\n"
         "    Kind = bvLowered\n"
         "  end\n"
         "end\n",
         [](TFormRoot& R) {
             // Hexadecimal $1F is 1 * 16 + 15 = 31.
             EXPECT_EQ(R.Tag, 31);
             TFormItem& I = Item(R, 0);
             EXPECT_EQ(I.Count, -42);
             // A doubled quote inside a string stands for one quote, and + joins the two parts.
             // The description is UTF-8 while the stored text is in the ANSI encoding, hence the
             // conversion of the expected value.
             EXPECT_EQ(I.Caption, "It's " + Utf8ToAnsi("東京"));
             EXPECT_EQ(I.Style, (std::vector<AnsiString>{"fsBold", "fsItalic"}));
             EXPECT_EQ(I.FontName, Utf8ToAnsi("ＭＳ Ｐゴシック"));
             EXPECT_EQ(I.Kind, "bvLowered");
         }},
        {"Int64ExtremesEmptySetEmptyString",
         "object Root1: TFormRoot\n"
         "  Tag = -9223372036854775808\n"
         "  object Item1: TFormItem\n"
         "    Count = $7FFFFFFFFFFFFFFF\n"
         "    Style = []\n"
         "    Caption = ''\n"
         "  end\n"
         "end\n",
         [](TFormRoot& R) {
             // The digits after the minus are one larger than INT64_MAX, so this value fails in a
             // reader that first stores them as a positive signed number.
             EXPECT_EQ(R.Tag, INT64_MIN);
             EXPECT_EQ(Item(R, 0).Count, INT64_MAX);
             EXPECT_TRUE(Item(R, 0).Style.empty());
             EXPECT_EQ(Item(R, 0).Caption, "");
         }},
        {"NestingGivesParentsRootOwnsAllLoadedInCreationOrder",
         "object Root1: TFormRoot\n"
         "  object Item1: TFormItem\n"
         "    object Item2: TFormItem\n"
         "    end\n"
         "    Count = 7\n" // after a nested object, still Item1's
         "  end\n"
         "  object Item3: TFormItem\n"
         "  end\n"
         "end\n",
         [](TFormRoot& R) {
             // Ends this check if the count is wrong, since the lines below index up to component
             // 2.
             ASSERT_EQ(R.ComponentCount(), 3);
             EXPECT_EQ(Item(R, 0).Parent, &R);
             // Item2 stands inside Item1, which makes Item1 its parent, while its owner is the
             // root like that of the others.
             EXPECT_EQ(Item(R, 1).Parent, &Item(R, 0));
             EXPECT_EQ(Item(R, 2).Parent, &R);
             EXPECT_EQ(Item(R, 1).Owner(), &R);
             EXPECT_EQ(Item(R, 0).Count, 7);
             EXPECT_EQ(R.Item1, &Item(R, 0));
             // Items are loaded in creation order and the root last, so the root's Loaded finds
             // its components settled.
             EXPECT_EQ(Log(), (std::vector<std::string>{"Item1", "Item2", "Item3", "root"}));
         }},
        {"CommentsBlankLinesCrLfByteOrderMark",
         "\xEF\xBB\xBF// the window\r\n"
         "\r\n"
         "object Root1: TFormRoot // outer\r\n"
         "\tobject Item1 : TFormItem\r\n"
         "Caption='a // b'// not part of it\r\n"
         "   END\r\n"
         "end\r\n"
         "// trailing comment\r\n\r\n",
         [](TFormRoot& R) { EXPECT_EQ(Item(R, 0).Caption, "a // b"); }},
        {"HandlerBoundByName",
         "object Root1: TFormRoot\n"
         "  object Item1: TFormItem\n"
         "    OnClick = ItemClick\n"
         "  end\n"
         "end",
         [](TFormRoot& R) {
             // Stops the check when nothing was bound, before the next line calls the handler.
             ASSERT_TRUE(Item(R, 0).OnClick);
             // The event belongs to the item but runs the root's lambda, so the count goes up on
             // the root.
             Item(R, 0).OnClick(&Item(R, 0));
             EXPECT_EQ(R.Clicks, 1);
         }},
        {"SixtyFourLevelsAreAllowed", Nested(64),
         [](TFormRoot& R) { EXPECT_EQ(R.ComponentCount(), 63); }},
    };
    for (const TGoodCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Without this, the entries of the case before would be compared as part of this one.
        Log().clear();
        TFormRoot R;
        try {
            ReadComponent(R, C.Description);
        } catch (const Exception& E) {
            ADD_FAILURE() << E.Message();
            // After an error the components are not there, so Check, which indexes them, is
            // skipped and the next case runs.
            continue;
        }
        C.Check(R);
    }
}

struct TBadCase {
    const char* Name;
    std::string Description;
    // Counted from 1 within Description, blank and comment lines included.
    int Line;
    // A part of the message, looked for anywhere in it; the line number is checked separately.
    std::string Says;
};

// Two items, one nested, come before the fault where they can, so the clean-up is shown.
std::string After(const std::string& Tail) {
    return "object Root1: TFormRoot\n"     // 1
           "  object Item1: TFormItem\n"   // 2
           "    object Item2: TFormItem\n" // 3
           "    end\n"                     // 4
           "  end\n" +                     // 5
           Tail;                           // 6...
}

TEST_F(FormReaderTest, BadDescriptionsNameTheLineAndBuildNothing) {
    // Many descriptions stop without their ends, because the fault is met before the reader gets
    // there. A missing end is reported at the line that opened the object, 6 for Item3 and 1 for
    // Root1, and a failure in Loaded also names the object's line. The NUL case passes its length
    // of 11, as the string would otherwise stop at the NUL byte.
    const TBadCase Cases[] = {
        {"Empty", "", 1, "expected 'object'"},
        {"OuterClassMismatch", "object X: TFormItem\nend\n", 1,
         "the outer object is of class 'TFormItem', not TFormRoot"},
        {"UnknownClass", After("  object Item3: TNoSuch\n  end\nend\n"), 6,
         "unknown class 'TNoSuch'"},
        {"NotAComponent", After("  object Item3: TFormPlain\n  end\nend\n"), 6,
         "class TFormPlain is not a component"},
        {"CannotBeCreated", After("  object Item3: TFormAbstract\n  end\nend\n"), 6,
         "class TFormAbstract cannot be created"},
        {"DuplicateNameAnyCase", After("  object item2: TFormItem\n  end\nend\n"), 6,
         "a component named 'item2' already exists"},
        {"FieldOfAnotherClass", "object Root1: TFormRoot\n  object Item1: TFormOther\n  end\nend\n",
         2, "component 'Item1': Item1 must be a TFormItem"},
        {"UnknownProperty", After("  Foo = 1\nend\n"), 6, "unknown property 'Foo' of TFormRoot"},
        {"UnknownDottedProperty", After("  object Item3: TFormItem\n    Font.Size = 1\n"), 7,
         "unknown property 'Font.Size' of TFormItem"},
        {"UnknownHandler", After("  object Item3: TFormItem\n    OnClick = NoSuch\n"), 7,
         "property 'OnClick' of TFormItem: The handler NoSuch is not a method of TFormRoot"},
        {"WrongValueKind", After("  object Item3: TFormItem\n    Count = 'seven'\n"), 7,
         "property 'Count' of TFormItem: an integer is needed"},
        {"BadInteger", After("  Tag = 12ab\n"), 6, "bad integer '12ab'"},
        {"BadHex", After("  Tag = $\n"), 6, "bad integer '$'"},
        {"LoneMinus", After("  Tag = -\n"), 6, "bad integer '-'"},
        {"DecimalTooLarge", After("  Tag = 9223372036854775808\n"), 6, "integer out of range"},
        {"DecimalTooSmall", After("  Tag = -9223372036854775809\n"), 6, "integer out of range"},
        {"HexTooLarge", After("  Tag = $8000000000000000\n"), 6, "integer out of range"},
        {"NoValue", After("  Tag =\nend\n"), 6, "expected a value for 'Tag'"},
        {"TextAfterValue", After("  Tag = 1 2\nend\n"), 6,
         "unexpected text at the end of the line"},
        {"StringJoinedToIdent", After("  object Item3: TFormItem\n    Caption = 'a' + b\n"), 7,
         "expected a string after '+'"},
        {"UnterminatedString", After("  object Item3: TFormItem\n    Caption = 'abc\n  end\nend\n"),
         7, "unterminated string"},
        {"UnterminatedSet", After("  object Item3: TFormItem\n    Style = [fsBold\n"), 7,
         "expected ',' or ']' in the set"},
        {"NumberInSet", After("  object Item3: TFormItem\n    Style = [1]\n"), 7,
         "expected an identifier in the set"},
        {"MissingInnerEnd", After("  object Item3: TFormItem\n    Count = 1\n"), 6,
         "object 'Item3' has no 'end'"},
        {"MissingOuterEnd", After(""), 1, "object 'Root1' has no 'end'"},
        {"TextAfterFinalEnd", After("end\n\nobject Again: TFormRoot\n"), 8,
         "text after the final 'end'"},
        {"NestingTooDeep", Nested(65), 65, "objects nested deeper than 64 levels"},
        {"EmojiCp932CannotHold",
         After("  object Item3: TFormItem\n    Caption = 'ok \U0001F600'\n"), 7,
         "CP932 cannot hold"},
        {"InvalidUtf8", After("  object Item3: TFormItem\n    Caption = '\xFF'\n"), 7, "not UTF-8"},
        {"StrayCharacter", After("  Tag ? 1\n"), 6, "unexpected character '?'"},
        {"NulByte", After(std::string("  Tag = 1\0\n", 11)), 6, "unexpected byte $00"},
        {"LoadedFails", After("  object Item3: TFormItem\n    FailOnLoad = True\n  end\nend\n"), 6,
         "component 'Item3': cannot settle"},
    };
    for (const TBadCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new root for each case, so the state checked below comes from this read alone.
        TFormRoot R;
        try {
            ReadComponent(R, C.Description);
            // Records the failure and goes on, so the checks of the root after the catch still
            // run.
            ADD_FAILURE() << "no error";
        } catch (const EReadError& E) {
            const std::string Prefix = "form line " + std::to_string(C.Line) + ": ";
            EXPECT_EQ(E.Message().substr(0, Prefix.size()), Prefix) << E.Message();
            EXPECT_NE(E.Message().find(C.Says), std::string::npos) << E.Message();
        }
        // Item1 and Item2 were created before the fault in most cases, so zero shows that they
        // were freed again.
        EXPECT_EQ(R.ComponentCount(), 0);
        // The field must be null too, or it would point at an item that no longer exists.
        EXPECT_EQ(R.Item1, nullptr);
        EXPECT_EQ(R.Name(), "Before");
    }
}

TEST_F(FormReaderTest, MessageNamesTheSource) {
    TFormRoot R;
    try {
        ReadComponent(R, "object Root1: TFormRoot\n  object Item1: TFormItem\n    %s%d = 1\n",
                      "Frame.form");
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Frame.form line 3: unexpected character '%'");
    }
    try {
        // The same root serves a second read, which works because the failed one left it
        // unchanged. The underscore belongs to the identifier, so the whole of Foo_s is reported
        // as the unknown property.
        ReadComponent(R, "object Root1: TFormRoot\n  Foo_s = 1\nend\n", "Frame.form");
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Frame.form line 2: unknown property 'Foo_s' of TFormRoot");
    }
}

} // namespace
