#pragma once
// The assistant's step table as data: the step and variable records, the text
// forms they travel in (the ScriptText property, scenario files, the variable
// list of contact 5, the excluded-ProgID list and the library description), the
// substitution of variables and the conversion of a step's parameter text into
// call arguments. No window and no component here, so the readers can be fuzzed.
#include <kuv/dispatch.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace kuv::assistant {

// One step of the table.
struct ChosenObjectS {
    HWND hWnd = 0;                  // the addressed component's window; 0 = not bound
    QString sCaption;               // its caption: the step is bound by it
    QString sScriptName;            // "This" for the assistant itself
    IDispatch* pDispatch = nullptr; // no reference held
    QString sFunction;              // "Wait", "Execute" and "Break" steer the run
    QString sKind;                  // "method" or "property"
    QString sArgTypes;              // labels joined by ", "; "void" for none
    QString sParams;                // values joined by ","
    bool bDeleted = false;          // editor only
    bool bOwnBinding = false;       // editor only: window and interface are the record's own
    std::int32_t nRow = 0;          // editor only: grid row
    QString sComment;
};

struct varInfoS {
    QString sName;
    QString sValue;
};

// Bounds of what outside texts may make.
constexpr std::size_t kMaxSteps = 10000;
constexpr std::size_t kMaxVariables = 10000;
constexpr int kMaxArguments = 64;
constexpr std::size_t kMaxBlocks = 1000;
constexpr std::size_t kMaxBlockFields = 1000;
constexpr std::size_t kMaxLibraryEntries = 10000;
constexpr std::size_t kMaxValueChoices = 1000;
constexpr qsizetype kMaxFileChars = 16 * 1024 * 1024;

inline const QString kThis = QStringLiteral("This");
inline const QString kMethod = QStringLiteral("method");
inline const QString kProperty = QStringLiteral("property");
inline const QString kVoid = QStringLiteral("void");

// ---- the ScriptText form: seven tab-separated fields a line, each line ended by "\n" ----
// Text after the last line feed is ignored; at most kMaxSteps steps are taken.
std::vector<ChosenObjectS> ParseScriptText(const QString& text);
QString WriteScriptText(const std::vector<ChosenObjectS>& steps);

// ---- scenario files (".scn"): six fields caption, kind, function, types, params, comment ----
// The text as the file holds it once decoded: CR LF ends lines as LF does, NUL
// characters are dropped, empty lines skipped. Lines with fewer than five fields
// are skipped and counted in *skipped. Steps come unbound with bOwnBinding set.
std::vector<ChosenObjectS> ParseScenarioText(const QString& text, std::size_t* skipped = nullptr);
// The file's text: one line per step not marked deleted, CR LF line ends.
QString WriteScenarioText(const std::vector<ChosenObjectS>& steps);

// ---- variables (contact 5): "name\tvalue" lines; empty lines skipped, duplicates kept ----
std::vector<varInfoS> ParseVariables(const QString& text);
// The parameter text with the first occurrence of one variable's name replaced by
// its value: of the names that occur, the longest (the first of equally long ones
// in list order), so "&a" never takes the front of "&ab". Empty names match nothing.
QString SubstituteVariables(const QString& params, const std::vector<varInfoS>& variables);

// ---- arguments ----
// The label of a variant type code, as the editor shows argument and return types.
QString TypeLabel(std::int32_t vt);
// The arguments of a step in natural order (the first value first): n labels from
// types and n values from values, both split at commas.
std::vector<Variant> ConvertArguments(const QString& types, const QString& values, int n);
// One scalar value of a type label: at most one binary operation (+, then -, then *,
// then /; a sign of a number is no operator); unknown labels give VT_EMPTY.
Variant ConvertScalarArgument(const QString& type, const QString& value);
// The number of arguments a type list names: 1 + its commas.
int ArgumentCount(const QString& types);
// A "Wait" parameter as milliseconds: the leading decimal number, cut to an
// integer; 0 when not a number, negative or beyond the 32-bit range.
std::int32_t WaitMilliseconds(const QString& text);

// ---- the excluded-ProgID list ("_IDlist.inf") ----
// Blocks "<begin><f0><f1><f2>...<end>": f2 of every block whose f0 reads 1 and
// whose f2 is not "ROOT". The text's last character is dropped first.
std::vector<QString> ParseExcludedProgIds(const QString& text);

// ---- the library description ("_LibInfo.xml") ----
struct LibPage {
    QString name;
    std::int32_t number = 0;
};
struct LibComponent {
    QString progId;
    QString name;
    std::int32_t page = 0;
};
// False when the bytes are no XML document; pages with a "root" attribute in order.
bool ParseLibraryInfo(const QByteArray& xml, std::vector<LibPage>* pages, std::vector<LibComponent>* components);

// ---- the editor's texts ----
// The values a property's help text offers: after the first ":", the pieces ended by ";".
std::vector<QString> PropertyValueChoices(const QString& help);
// A text parameter as the editor stores it: in double quotes (one quote alone for an empty cell).
QString QuoteTextParameter(const QString& t);
// True for the argument types whose parameter the editor keeps in quotes.
bool IsTextArgumentType(const QString& types);

} // namespace kuv::assistant
