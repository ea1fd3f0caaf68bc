/*
 * Answers the Automation calls of an Excel-like application in process, on workbooks kept in
 * memory as ooxml models. Calls enter through Automation::Invoke, which moves them to the
 * instance's window thread, journals them, applies planted faults and then runs the member from
 * the object's dispatch table. Application, Workbooks, Workbook, Worksheet and Range objects are
 * thin handles that lead to one InstanceState and its workbook models. Once an instance has ended
 * or a workbook is closed, handles that remain answer RPC_E_DISCONNECTED. Journal, faults and the
 * list of running instances are process-wide behind one mutex, where the SpreadsheetServer
 * functions at the end read and set them.
 */
#include <Spreadsheet.h>

#include <AutomationArgs.h>
#include <OfficeConvert.h>

#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace kuv::excel {

namespace {

// 256 << 20 is 268435456 bytes. The size is compared before the file is read, because the whole
// file is then held in memory.
constexpr qint64 kMaxFileSize = 256ll << 20;
// The name is UTF-8 and has to go through fromUtf8. %1 takes the instance's running number, so the
// first new workbook is "Книга1".
constexpr const char* kNewBookName = "Книга%1";
constexpr const char* kNewSheetName = "Лист%1";

// ---- what tests see and set ------------------------------------------------------------------

struct Fault {
    // Either a bare member such as "Save" or "Workbook.Save" for one kind of object, compared
    // without regard to case.
    QString member;
    HRESULT code;
    // Failures still to come. With 2, two matching calls fail and the entry is then removed; 0 or
    // a negative number never counts down and stays until reset().
    int times;
};

class AppObject;

// Process-wide state that the test functions and instances on different threads share. Each access
// takes the mutex, which is not recursive, so no code may hold it while calling a function that
// locks it again.
struct Hooks {
    std::mutex mutex;
    // An entry is added before its member runs and gets its result afterwards, so calls made from
    // within a member stand behind the call that caused them.
    std::vector<ExcelCall> journal;
    std::vector<PrintJob> prints;
    std::vector<Fault> faults;
    bool quitIgnored = false;
    bool closeIgnored = false;
    // Running applications in order of creation, as pointers that hold no reference. endInstance
    // takes an entry out before the object is gone, and the indexes of later instances then move
    // down by one.
    std::vector<AppObject*> live;
};

// Built on first use, so code that runs during static initialisation does not depend on the order
// in which globals are set up.
Hooks& hooks() {
    static Hooks h;
    return h;
}

// Being noreturn, it can stand at the end of a function that must return a value, as in the
// VT_ERROR branch of cellFromVariant.
[[noreturn]] void raise(const QString& what, HRESULT code = XL_E_FAILED) { throw DispatchException(what, code); }

// ---- values of cells ---------------------------------------------------------------------------

struct ErrorCode {
    // The low word of the error's SCODE. #N/A travels as 0x800A0000 | 2042, which is 0x800A07FA.
    int code;
    const char* text;
};
const ErrorCode kErrors[] = {{2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"}, {2023, "#REF!"},
                             {2029, "#NAME?"}, {2036, "#NUM!"}, {2042, "#N/A"}};

// Turns an argument into a cell value and raises for whatever a cell cannot hold. Callers convert
// before they touch the sheet, so a refused value leaves the old cell in place.
ooxml::Cell cellFromVariant(const Variant& in) {
    Variant v = in.isByRef() ? in.deref() : in;
    if (v.vt() == VT_DISPATCH) {
        // An object stands for its default property, so a one-cell Range can be assigned to
        // another cell. If that property is an object again the value is refused, which also rules
        // out an endless chain.
        Variant inner;
        DispParams none;
        if (!v.dispatch() || FAILED(v.dispatch()->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, none, &inner)) ||
            inner.vt() == VT_DISPATCH)
            raise(QStringLiteral("an object is no value for a cell"), DISP_E_TYPEMISMATCH);
        v = inner;
    }
    // Tested after the object step, so an array that came out of an object's default property is
    // refused as well.
    if (v.isArray()) raise(QStringLiteral("an array is no value for one cell"), DISP_E_TYPEMISMATCH);
    switch (v.vt()) {
    case VT_EMPTY:
    case VT_NULL: return ooxml::Cell();
    case VT_BOOL: return ooxml::Cell::ofBool(v.boolVal() != 0);
    case VT_BSTR:
        // An empty text becomes an empty cell, not a text cell of length zero.
        if (v.bstr().isEmpty()) return ooxml::Cell();
        if (v.bstr().size() > ooxml::kMaxCellText)
            raise(QStringLiteral("a cell holds at most %1 characters").arg(ooxml::kMaxCellText));
        return ooxml::Cell::ofText(v.bstr());
    case VT_ERROR: {
        // An omitted argument is itself a VT_ERROR value, so it has to be told apart before the
        // code is looked up as a cell error.
        if (v.isMissing()) raise(QStringLiteral("no value given"), DISP_E_PARAMNOTFOUND);
        // Only the low 16 bits count: 0x800A07D7 & 0xFFFF is 2007, which gives "#DIV/0!".
        for (const ErrorCode& e : kErrors)
            if ((v.scode() & 0xFFFF) == e.code) return ooxml::Cell::ofError(QString::fromLatin1(e.text));
        raise(QStringLiteral("error value %1 is not one of the cell errors").arg(v.scode()), DISP_E_TYPEMISMATCH);
    }
    // Integers, dates and the other remaining types are stored as doubles. A date thus becomes its
    // day number, and the cell does not remember that it was a date.
    default: {
        Variant d;
        if (FAILED(VariantChangeType(&d, v, 0, VT_R8))) raise(QStringLiteral("no value for a cell"), DISP_E_TYPEMISMATCH);
        // NaN and the infinities convert without an error, so they need a test of their own.
        if (!std::isfinite(d.r8())) raise(QStringLiteral("a cell holds finite numbers only"));
        return ooxml::Cell::ofNumber(d.r8());
    }
    }
}

// The reverse of cellFromVariant. A null pointer means the sheet stores nothing at that place and
// reads like an empty cell, as VT_EMPTY.
Variant variantOfCell(const ooxml::Cell* c) {
    if (!c) return Variant();
    switch (c->type) {
    case ooxml::CellType::Empty: return Variant();
    case ooxml::CellType::Number: return Variant(c->number);
    case ooxml::CellType::Text: return Variant(c->text);
    case ooxml::CellType::Bool: return Variant(c->boolean());
    case ooxml::CellType::Error:
        // The error text is looked up to get its number back. A text that is not in the table is
        // reported as #VALUE!, 0x800A0000 | 2015 = 0x800A07DF.
        for (const ErrorCode& e : kErrors)
            if (c->text == QLatin1String(e.text)) return Variant::fromError(SCODE(0x800A0000u | unsigned(e.code)));
        return Variant::fromError(SCODE(0x800A0000u | 2015u));
    }
    return Variant();
}

using office::boolArg;
using office::fileNameOf;
using office::intArg;
using office::omitted;
using office::plain;
using office::textArg;


// Looks into the package's content type list, whose part name is compared without regard to case.
// A package without that part counts as having no macros.
bool macroEnabled(const ooxml::Workbook& model) {
    for (const auto& [name, bytes] : model.parts)
        if (name.compare(QStringLiteral("[Content_Types].xml"), Qt::CaseInsensitive) == 0)
            return bytes.contains("macroEnabled");
    return false;
}

// The format a file name asks for (51 .xlsx, 52 .xlsm, 56 .xls), else def.
std::int32_t formatOfName(const QString& path, std::int32_t def) {
    // suffix() is what follows the last dot, so "Report.v2.XLSM" gives "xlsm" and format 52.
    const QString ext = QFileInfo(fileNameOf(path)).suffix().toLower();
    if (ext == QLatin1String("xls")) return xlExcel8;
    if (ext == QLatin1String("xlsm")) return xlOpenXMLWorkbookMacroEnabled;
    if (ext == QLatin1String("xlsx")) return xlOpenXMLWorkbook;
    return def;
}

// A workbook file: an Office Open XML package in process, a compound file
// (.xls) through LibreOffice. The format it came in goes to *format.
void readWorkbookFile(const QString& path, ooxml::Workbook* model, std::int32_t* format) {
    const QString posix = toPosix(path);
    QFile f(posix);
    if (posix.isEmpty() || !QFileInfo(posix).isFile()) raise(QStringLiteral("'%1' could not be found").arg(path));
    // This stands before readAll so that an oversized file is never loaded.
    if (f.size() > kMaxFileSize) raise(QStringLiteral("'%1' is larger than %2 bytes").arg(path).arg(kMaxFileSize));
    if (!f.open(QIODevice::ReadOnly)) raise(QStringLiteral("'%1' cannot be read: %2").arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
    *format = xlOpenXMLWorkbook;
    // The first eight bytes decide, not the extension: a compound file named .xlsx is converted
    // too, and a package named .xls is read directly.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        office::ConvertError e;
        QByteArray converted;
        // From here on the workbook is handled as the converted package. The remembered xlExcel8
        // is what later makes writeTo convert back to .xls on Save.
        if (!office::convertFile(posix, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("xlsx"), &converted, &e))
            raise(QStringLiteral("'%1' does not open: %2").arg(path, e.text));
        bytes = converted;
        *format = xlExcel8;
    }
    QString why;
    if (!ooxml::readXlsx(bytes, model, &why)) raise(QStringLiteral("'%1' is not a workbook that opens: %2").arg(path, why));
    // An .xls keeps its format whatever the converted package says. For a package the content
    // types choose between 51 and 52, so the file's extension plays no part.
    if (*format != xlExcel8 && macroEnabled(*model)) *format = xlOpenXMLWorkbookMacroEnabled;
}

// The text a cell shows, as Find matches it.
QString shownText(const ooxml::Cell& c) {
    // Numbers appear with up to 15 significant digits and no number format, so 0.1 + 0.2 is found
    // as "0.3". An empty cell gives an empty text.
    switch (c.type) {
    case ooxml::CellType::Text:
    case ooxml::CellType::Error: return c.text;
    case ooxml::CellType::Number: return QString::number(c.number, 'g', 15);
    case ooxml::CellType::Bool: return c.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ooxml::CellType::Empty: break;
    }
    return {};
}

// A value typed or pasted into a cell: a number when the whole text is one, else the text.
ooxml::Cell cellOfInput(const QString& text) {
    if (text.isEmpty()) return ooxml::Cell();
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(d) && !text.trimmed().isEmpty()) return ooxml::Cell::ofNumber(d);
    if (text.size() > ooxml::kMaxCellText) raise(QStringLiteral("a cell holds at most %1 characters").arg(ooxml::kMaxCellText));
    // The text is stored as it came, with its outer blanks; trimming served only the number test.
    return ooxml::Cell::ofText(text);
}

using Key2 = std::pair<std::uint32_t, std::uint32_t>;

// ---- the objects -------------------------------------------------------------------------------

class WorkbookObject;
class InstanceWindow;

// One running instance, shared by its objects (they hold it weakly).
struct InstanceState {
    // Identifies the thread that created the instance.
    DWORD thread = 0;
    // Handed to the graveyard by the destructor instead of being deleted, since the state's last
    // reference may be dropped from inside the window's own procedure.
    InstanceWindow* window = nullptr;
    // Not a counted reference. The application holds this state, so counting back would form a
    // cycle and the last outside release would no longer end the instance.
    AppObject* app = nullptr;
    bool visible = false;
    bool displayAlerts = true;
    bool screenUpdating = true;
    std::int32_t calculation = xlCalculationAutomatic;
    std::int32_t sheetsInNewWorkbook = 3;
    // Only goes up, so a closed "Книга2" does not free its number for the next new workbook.
    int newBooks = 0;
    // The instance's own references. Position n here is item n + 1 of the Workbooks collection.
    std::vector<ComPtr<WorkbookObject>> workbooks;
    // Index into workbooks, or -1 when none is open. Whatever adds or removes a workbook has to
    // set it again.
    int active = -1;
    // Event receivers by the cookie that Advise handed out. They are kept here and not in
    // EventPoint, so any connection point object of the instance can remove them.
    std::map<DWORD, ComPtr<IDispatch>> sinks;
    DWORD nextCookie = 1;
    std::atomic<bool> ended{false};   // read by callers on other threads before their call is marshalled
    ~InstanceState();
};

using StateRef = std::weak_ptr<InstanceState>;

// windowGoing is true when the window is already being destroyed, so that it is not destroyed a
// second time.
void endInstance(const std::shared_ptr<InstanceState>& s, bool windowGoing);
void fireEvent(const std::shared_ptr<InstanceState>& s, DISPID id, std::vector<Variant> args);
// False means that a sink cancelled. A workbook that was closed in the meantime counts as success.
bool closeWorkbook(const std::shared_ptr<InstanceState>& s, WorkbookObject* wb, bool askSinks);
// userQuit marks a close from the window, which skips the questions about unsaved workbooks. False
// means that the instance goes on running.
bool quitInstance(const std::shared_ptr<InstanceState>& s, bool userQuit);

// Journal, faults, omitted optional arguments and the instance's thread, for every object.
template <class Iface>
class Automation : public Iface {
public:
    // Calls from a foreign thread are carried to the window's thread, so the members need no locks
    // for workbooks and settings. Without a window the call runs where it is and ends as
    // disconnected in invokeHere.
    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep = nullptr) override {
        const HWND w = ownerWindow();
        if (w && GetWindowThreadId(w) != GetCurrentThreadId()) {
            // Holds the object until the other thread has finished with it.
            ComPtr<IDispatch> keep(this);
            // The lambda writes hr, result and excep in this frame by reference. If the window is
            // gone and the call could not be run, the caller gets the disconnected code.
            HRESULT hr = RPC_E_DISCONNECTED;
            if (!runOnWindowThread(w, [&] { hr = invokeHere(id, flags, params, result, excep); })) return RPC_E_DISCONNECTED;
            return hr;
        }
        return invokeHere(id, flags, params, result, excep);
    }

    // Goes into the journal and forms the first half of the "Object.Member" names that faults and
    // calls() understand.
    virtual QString objectName() const = 0;
    virtual bool connected() const = 0;
    // The instance's window (its thread runs every call); 0 once the instance ended.
    virtual HWND ownerWindow() const = 0;

private:
    // Journals the call, looks for a fault, then decides in a fixed order: unknown member,
    // disconnected object, planted fault, real call. The first two are journalled too, with their
    // error as the result.
    HRESULT invokeHere(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
        const DispEntry* e = this->dispatchTable().find(id);
        ExcelCall call;
        call.object = objectName();
        // An id that the table does not know is journalled under its number.
        call.member = e ? e->name : QString::number(id);
        call.id = id;
        call.flags = flags;
        call.args.assign(params.args, params.args + params.count);
        std::size_t index;
        bool failing = false;
        HRESULT faultCode = S_OK;
        {
            // The lock ends with this block, before the member runs. PrintOut and Quit lock the
            // same mutex themselves and would hang if it were still held.
            Hooks& h = hooks();
            std::lock_guard lock(h.mutex);
            // The position is kept because nested calls may append further entries before this one
            // gets its result.
            index = h.journal.size();
            h.journal.push_back(call);
            // The first matching entry wins. It is counted down even if the call then ends as
            // unknown or disconnected.
            for (auto it = h.faults.begin(); it != h.faults.end(); ++it) {
                if (it->member.compare(call.member, Qt::CaseInsensitive) != 0 &&
                    it->member.compare(call.object + QLatin1Char('.') + call.member, Qt::CaseInsensitive) != 0)
                    continue;
                failing = true;
                faultCode = it->code;
                // Erasing makes the iterator invalid, so the code must be copied before and the
                // loop left right after.
                if (it->times > 0 && --it->times == 0) h.faults.erase(it);
                break;
            }
        }
        HRESULT hr;
        if (!e) {
            hr = DISP_E_MEMBERNOTFOUND;
        } else if (!connected()) {
            hr = RPC_E_DISCONNECTED;
        } else if (failing) {
            if (excep) {
                excep->scode = faultCode;
                excep->source = call.object;
                excep->description = QStringLiteral("%1.%2 failed").arg(call.object, call.member);
            }
            hr = DISP_E_EXCEPTION;
        } else {
            // Optional arguments left off at the end arrive as omitted.
            const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
            // For a put, the last argument is the new value and is not counted among the
            // parameters.
            const std::size_t want = e->paramTypes.size();
            const std::size_t have = put ? (params.count ? params.count - 1 : 0) : params.count;
            // SaveAs with a path alone has 1 of 12 arguments and gets 11 missing ones. A put
            // without any argument has no value to insert before and is passed on as it is.
            if (have < want && (!put || params.count > 0)) {
                std::vector<Variant> args(params.args, params.args + params.count);
                // The value of a put has to stay last: Item(5) = x arrives as {5, x} and goes on
                // as {5, missing, x}.
                const auto at = put ? args.end() - 1 : args.end();
                args.insert(at, want - have, Variant::missing());
                DispParams p{args.data(), unsigned(args.size())};
                hr = Iface::Invoke(id, flags, p, result, excep);
            } else {
                hr = Iface::Invoke(id, flags, params, result, excep);
            }
        }
        Hooks& h = hooks();
        std::lock_guard lock(h.mutex);
        // The member may have run for a while and clearJournal may have emptied the list since, so
        // the position is checked before it is written.
        if (index < h.journal.size()) h.journal[index].result = hr;
        return hr;
    }
};

// Gives the instance a thread on which its calls run and a window that a user can close. It knows
// the state only weakly because the state holds the window.
class InstanceWindow : public Window {
public:
    explicit InstanceWindow(StateRef s) : m_state(std::move(s)) {}
    // Depth of nested windowProc calls. quitInstance can drop the last reference to the state
    // inside a message, and a window object deleted at that point would vanish under its running
    // procedure.
    int handling = 0;

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        ++handling;
        LRESULT r = 0;
        // WM_CLOSE is not passed to the base class: a refused or ignored close leaves the window
        // standing, and an accepted one destroys it through endInstance.
        if (msg == WM_CLOSE) {
            bool ignore;
            {
                // The flag is copied and the lock released first, since quitInstance goes on to
                // lock the same mutex in endInstance.
                std::lock_guard lock(hooks().mutex);
                ignore = hooks().closeIgnored;
            }
            if (!ignore)
                if (auto s = m_state.lock()) quitInstance(s, true);
        } else {
            // Handles a window destroyed from elsewhere. When endInstance destroys it, ended is
            // already set and nothing runs twice.
            if (msg == WM_DESTROY)
                if (auto s = m_state.lock(); s && !s->ended) endInstance(s, true);
            r = Window::windowProc(msg, w, l);
        }
        --handling;
        return r;
    }

private:
    StateRef m_state;
};

// Windows of ended instances go once nothing runs in them. Instances live on any thread
// (a worker's has a faceless window), so the list is locked; each thread buries its own.
std::mutex& graveyardMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::unique_ptr<InstanceWindow>>& graveyard() {
    static std::vector<std::unique_ptr<InstanceWindow>> g;
    return g;
}
// Deletes the windows that this thread created, that no longer exist in the window system and
// whose procedure is not running. Others stay in the list for a later call. It runs for each new
// instance and whenever a state goes.
void buryWindows() {
    std::lock_guard lock(graveyardMutex());
    std::erase_if(graveyard(), [](const std::unique_ptr<InstanceWindow>& w) {
        return w->threadId() == GetCurrentThreadId() && !w->isWindow() && w->handling == 0;
    });
}

InstanceState::~InstanceState() {
    if (!window) return;
    {
        // buryWindows takes this mutex as well, so the lock has to be released before it is
        // called.
        std::lock_guard lock(graveyardMutex());
        graveyard().emplace_back(window);
    }
    // A worker's instance may be its last: its window goes now when nothing runs in it.
    buryWindows();
}

class SheetObject;

// Owns one workbook model and what is known about its file. Sheets and ranges hold a reference to
// it, so it can outlive its place in the instance's list; closed then makes their calls fail.
class WorkbookObject : public Automation<_Workbook> {
    KUV_DECLARE_DISPATCH()
public:
    WorkbookObject(StateRef s, ooxml::Workbook model, QString fullName, QString name)
        : state(std::move(s)), model(std::move(model)), fullName(std::move(fullName)), name(std::move(name)) {}

    StateRef state;
    // Sheets are addressed by index throughout. Nothing here adds, removes or moves sheets after
    // construction, which is what keeps those indexes and the maps below valid.
    ooxml::Workbook model;
    QString fullName;       // Windows text; empty until saved
    QString name;
    // Turned off by writes to cells and by renaming a sheet. Formats and page set-up leave it
    // alone.
    bool saved = true;
    bool readOnly = false;
    bool closed = false;
    // What Save writes. It comes from the file that was opened, and a successful SaveAs replaces
    // it.
    std::int32_t fileFormat = xlOpenXMLWorkbook;
    // Kept beside the model and filled by Range, Borders, Interior and PageSetup. writeTo hands
    // only the model to the writer, so these records do not reach the file.
    std::map<int, SheetFormat> formats;   // by sheet index
    int activeSheet = 0;
    // A sheet without an entry has A1 as its active cell, see activeCell.
    std::map<int, std::pair<std::uint32_t, std::uint32_t>> activeCells;   // by sheet index
    struct FindSettings {
        QString what;
        std::int64_t lookAt = xlPart, order = xlByRows;
        bool matchCase = false;
    };
    std::map<int, FindSettings> lastFind;   // by sheet index, for FindNext

    // Returns a counted reference, so the state stays while a member uses it. Members reached
    // through Invoke get a non-null one at the start, as connected() asks here first; after events
    // have been fired it must be asked again.
    std::shared_ptr<InstanceState> live() const {
        auto s = state.lock();
        return s && !s->ended && !closed ? s : nullptr;
    }

    ComPtr<IDispatch> GetWorksheets();
    QString GetName() const { return name; }
    // A workbook that was never saved has no path and answers with its bare name.
    QString GetFullName() const { return fullName.isEmpty() ? name : fullName; }
    bool GetSaved() const { return saved; }
    void SetSaved(bool v) { saved = v; }
    bool GetReadOnly() const { return readOnly; }
    void Save();
    void SaveAs(const Variant& filename, const Variant& fileFormat, const Variant& password, const Variant& writeResPassword,
                const Variant& readOnlyRecommended, const Variant& createBackup, const Variant& accessMode,
                const Variant& conflictResolution, const Variant& addToMru, const Variant& textCodepage,
                const Variant& textVisualLayout, const Variant& local);
    void Close(const Variant& saveChanges, const Variant& filename, const Variant& routeWorkbook);

    void writeTo(const QString& path) { writeTo(path, fileFormat); }
    void writeTo(const QString& path, std::int32_t format);
    ComPtr<SheetObject> sheet(int index);
    std::pair<std::uint32_t, std::uint32_t> activeCell(int sheetIndex) const {
        const auto it = activeCells.find(sheetIndex);
        return it == activeCells.end() ? std::pair<std::uint32_t, std::uint32_t>(1, 1) : it->second;
    }

    QString objectName() const override { return QStringLiteral("Workbook"); }
    bool connected() const override { return bool(live()); }
    HWND ownerWindow() const override;
};

// A handle made of a workbook and a zero-based index. Each request makes a new one, so two handles
// of the same sheet are different objects and must be compared by workbook and index.
class SheetObject : public Automation<_Worksheet> {
    KUV_DECLARE_DISPATCH()
public:
    SheetObject(ComPtr<WorkbookObject> wb, int index) : book(std::move(wb)), index(index) {}
    ComPtr<WorkbookObject> book;
    int index;

    // The index is not checked here; the callers that make sheet handles have checked it against
    // the model.
    ooxml::Sheet& sheet() const { return book->model.sheets[std::size_t(index)]; }
    QString GetName() const { return sheet().name; }
    void SetName(const QString& v);
    // Indexes count from 0 inside and from 1 for callers.
    std::int32_t GetIndex() const { return index + 1; }
    ComPtr<IDispatch> GetCells();
    ComPtr<IDispatch> GetRange(const Variant& cell1, const Variant& cell2);
    ComPtr<IDispatch> GetColumns();
    ComPtr<IDispatch> GetPageSetup();
    void Paste(const Variant& destination, const Variant& link);
    Variant Activate();
    void PrintOut(const Variant& from, const Variant& to, const Variant& copies, const Variant& preview,
                  const Variant& activePrinter, const Variant& printToFile, const Variant& collate,
                  const Variant& prToFileName, const Variant& ignorePrintAreas);

    QString objectName() const override { return QStringLiteral("Worksheet"); }
    bool connected() const override { return bool(book->live()); }
    HWND ownerWindow() const override { return book->ownerWindow(); }
};

// A rectangle on one sheet that holds no values of its own: reads and writes go to the model at
// the time of the call, so a kept range sees later changes.
class RangeObject : public Automation<Range> {
    KUV_DECLARE_DISPATCH()
public:
    // What one index of Item counts: cells row by row, whole rows or whole columns.
    enum class View { Cells, Rows, Columns };
    RangeObject(ComPtr<SheetObject> s, std::uint32_t row, std::uint32_t column, std::uint32_t rows, std::uint32_t columns,
                View view = View::Cells)
        : sheet(std::move(s)), row(row), column(column), rows(rows), columns(columns), view(view) {}
    ComPtr<SheetObject> sheet;
    // Top left cell, counted from 1, and the size. The ranges built here have at least one row and
    // one column.
    std::uint32_t row, column, rows, columns;
    // Affects only Count and Item with a single index. Values are read and written by the
    // rectangle in either view.
    View view;

    Variant GetValue2();
    void SetValue2(const Variant& value);
    ComPtr<IDispatch> GetRows() { return makeObject<RangeObject>(sheet, row, column, rows, columns, View::Rows); }
    ComPtr<IDispatch> GetColumns() { return makeObject<RangeObject>(sheet, row, column, rows, columns, View::Columns); }
    ComPtr<IDispatch> GetBorders();
    ComPtr<IDispatch> GetInterior();
    // No width is computed. The request is only recorded for sheetFormat to show.
    void AutoFit() { record(QStringLiteral("AutoFit"), Variant(true)); }
    std::int32_t GetCount() const;
    void record(const QString& what, const Variant& value);

    ComPtr<IDispatch> GetItem(const Variant& rowIndex, const Variant& columnIndex);
    void SetItem(const Variant& rowIndex, const Variant& columnIndex, const Variant& value);
    Variant GetValue();
    void SetValue(const Variant& value);
    ComPtr<IDispatch> Find(const Variant& what, const Variant& after, const Variant& lookIn, const Variant& lookAt,
                           const Variant& searchOrder, const Variant& searchDirection, const Variant& matchCase,
                           const Variant& matchByte, const Variant& searchFormat);
    ComPtr<IDispatch> FindNext(const Variant& after);
    ComPtr<IDispatch> search(const WorkbookObject::FindSettings& how, bool forward, const Variant& after);
    Variant Activate();
    Variant Select() { return Activate(); }
    Variant GetFormulaR1C1();
    void SetFormulaR1C1(const Variant& value);
    std::int32_t GetRow() const { return std::int32_t(row); }
    std::int32_t GetColumn() const { return std::int32_t(column); }

    void cellOf(const Variant& rowIndex, const Variant& columnIndex, std::uint32_t* r, std::uint32_t* c) const;
    void setCell(std::uint32_t r, std::uint32_t c, const Variant& value);

    QString objectName() const override { return QStringLiteral("Range"); }
    bool connected() const override { return bool(sheet->book->live()); }
    HWND ownerWindow() const override { return sheet->ownerWindow(); }
};

class SheetsObject : public Automation<Sheets> {
    KUV_DECLARE_DISPATCH()
public:
    explicit SheetsObject(ComPtr<WorkbookObject> wb) : book(std::move(wb)) {}
    ComPtr<WorkbookObject> book;

    std::int32_t GetCount() const { return std::int32_t(book->model.sheets.size()); }
    ComPtr<IDispatch> GetItem(const Variant& index);

    QString objectName() const override { return QStringLiteral("Sheets"); }
    bool connected() const override { return bool(book->live()); }
    HWND ownerWindow() const override { return book->ownerWindow(); }
};

class WorkbooksObject : public Automation<Workbooks> {
    KUV_DECLARE_DISPATCH()
public:
    explicit WorkbooksObject(StateRef s) : state(std::move(s)) {}
    StateRef state;

    std::int32_t GetCount() const;
    ComPtr<IDispatch> GetItem(const Variant& index);
    ComPtr<IDispatch> Open(const Variant& filename, const Variant& updateLinks, const Variant& readOnly,
                           const Variant& format, const Variant& password, const Variant& writeResPassword,
                           const Variant& ignoreReadOnlyRecommended, const Variant& origin, const Variant& delimiter,
                           const Variant& editable, const Variant& notify, const Variant& converter,
                           const Variant& addToMru, const Variant& local, const Variant& corruptLoad);
    ComPtr<IDispatch> Add(const Variant& templ);
    void Close();

    QString objectName() const override { return QStringLiteral("Workbooks"); }
    bool connected() const override {
        auto s = state.lock();
        return s && !s->ended;
    }
    HWND ownerWindow() const override;
};

// Connects event sinks to the instance. It holds nothing but the weak state, so a client may drop
// it after Advise and fetch another for Unadvise.
class EventPoint : public IConnectionPoint {
public:
    explicit EventPoint(StateRef s) : state(std::move(s)) {}
    StateRef state;
    HRESULT Advise(IDispatch* sink, DWORD* cookie) override {
        auto s = state.lock();
        if (!s || s->ended) return RPC_E_DISCONNECTED;
        if (!sink || !cookie) return E_POINTER;
        // Only sinks of the application's event interface are taken, and a refused one leaves the
        // cookie untouched.
        if (!dynamic_cast<AppEvents*>(sink)) return CONNECT_E_CANNOTCONNECT;
        *cookie = s->nextCookie++;
        // The map holds a reference to the sink until Unadvise or the end of the instance. A sink
        // advised twice gets two cookies and receives events twice.
        s->sinks[*cookie] = ComPtr<IDispatch>(sink);
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override {
        auto s = state.lock();
        if (!s || s->ended) return RPC_E_DISCONNECTED;
        return s->sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
    }
};

// The root object, which holds the instance's state for as long as it lives. The other objects
// reach the state weakly, so releasing the application ends the instance even if workbooks or
// ranges are still held.
class AppObject : public Automation<_Application>, public IConnectionPointContainer {
    KUV_DECLARE_DISPATCH()
public:
    AppObject() : state(std::make_shared<InstanceState>()) {
        // A new instance is a good moment to delete windows left over from earlier ones on this
        // thread.
        buryWindows();
        state->thread = GetCurrentThreadId();
        state->app = this;
        state->window = new InstanceWindow(state);
        state->window->create(0, QRect(0, 0, 0, 0), 0, 0, QStringLiteral("Excel"), true);
        // Entered last, when the state and its window exist, because from here on the server
        // functions can find the instance.
        std::lock_guard lock(hooks().mutex);
        hooks().live.push_back(this);
    }
    std::shared_ptr<InstanceState> state;

    bool GetVisible() const { return state->visible; }
    void SetVisible(bool v) { state->visible = v; }
    bool GetScreenUpdating() const { return state->screenUpdating; }
    void SetScreenUpdating(bool v) { state->screenUpdating = v; }
    std::int32_t GetCalculation() const { return state->calculation; }
    void SetCalculation(std::int32_t v) {
        // The mode is checked, stored and read back; it has no effect on cells.
        if (v != xlCalculationManual && v != xlCalculationAutomatic && v != 2)
            raise(QStringLiteral("%1 is no calculation mode").arg(v));
        state->calculation = v;
    }
    bool GetDisplayAlerts() const { return state->displayAlerts; }
    void SetDisplayAlerts(bool v) { state->displayAlerts = v; }
    std::int32_t GetSheetsInNewWorkbook() const { return state->sheetsInNewWorkbook; }
    void SetSheetsInNewWorkbook(std::int32_t v) {
        if (v < 1 || v > 255) raise(QStringLiteral("a new workbook has 1 to 255 sheets"));
        state->sheetsInNewWorkbook = v;
    }
    ComPtr<IDispatch> GetWorkbooks() { return makeObject<WorkbooksObject>(state); }
    // Without an open workbook this answers null, whereas activeBook() raises for members that
    // cannot do without one.
    ComPtr<IDispatch> GetActiveWorkbook() {
        if (state->active < 0 || state->active >= int(state->workbooks.size())) return nullptr;
        return state->workbooks[std::size_t(state->active)];
    }
    std::int32_t GetHwnd() const { return state->window ? std::int32_t(state->window->hwnd()) : 0; }
    // No formula engine: a full calculation leaves the values as they are.
    void CalculateFull() {}
    void Save(const Variant& filename);
    // The pointer is borrowed from the instance's list. Code that fires events or closes workbooks
    // needs a reference of its own.
    WorkbookObject* activeBook() const {
        if (state->active < 0 || state->active >= int(state->workbooks.size())) raise(QStringLiteral("no workbook is open"));
        return state->workbooks[std::size_t(state->active)].get();
    }
    ComPtr<SheetObject> activeSheet() const;
    ComPtr<IDispatch> GetActiveSheet() { return activeSheet(); }
    ComPtr<IDispatch> GetCells();
    ComPtr<IDispatch> GetRange(const Variant& cell1, const Variant& cell2);
    ComPtr<IDispatch> GetActiveCell();
    // The outcome is not reported: if the user or a sink refuses, the call still succeeds and the
    // instance stays. The lock is released before quitInstance, which needs it.
    void Quit() {
        bool ignore;
        {
            std::lock_guard lock(hooks().mutex);
            ignore = hooks().quitIgnored;
        }
        if (!ignore) quitInstance(state, false);
    }

    HRESULT FindConnectionPoint(const Guid& iid, ComPtr<IConnectionPoint>* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // There is one event interface; any other id is not found and leaves null in *out.
        if (iid != DIID_AppEvents()) return CONNECT_E_NOTFOUND;
        *out = makeObject<EventPoint>(state);
        return S_OK;
    }

    QString objectName() const override { return QStringLiteral("Application"); }
    bool connected() const override { return !state->ended; }
    // Turns 0 as soon as ended is set, so late calls from other threads are no longer sent to a
    // window that is going.
    HWND ownerWindow() const override { return state->ended || !state->window ? 0 : state->window->hwnd(); }

protected:
    // Nobody is asked and nothing is saved on this path: endInstance drops the sinks without
    // firing an event, and unsaved workbooks go with the instance.
    void destroy() noexcept override {
        // The last reference ends a running instance; its objects are disconnected.
        if (!state->ended) endInstance(state, false);
        // The state may live a little longer in somebody's shared pointer and must not point to
        // the deleted object.
        state->app = nullptr;
        Automation<_Application>::destroy();
    }
};

// ---- instance life ---------------------------------------------------------------------------

void endInstance(const std::shared_ptr<InstanceState>& s, bool windowGoing) {
    if (s->ended) return;
    // Set before anything else, because destroying the window sends WM_DESTROY and released sinks
    // may call back. Both then find the instance ended.
    s->ended = true;
    s->sinks.clear();
    // Moved into a local so that the instance's list is already empty when the workbooks are
    // released at the end of the function.
    const auto books = std::move(s->workbooks);
    s->workbooks.clear();
    s->active = -1;
    // Workbooks may still be held from outside; the flag makes their calls, and those of their
    // sheets and ranges, answer as disconnected.
    for (const auto& b : books) b->closed = true;
    {
        std::lock_guard lock(hooks().mutex);
        std::erase(hooks().live, s->app);
    }
    // Only the system window goes here. The InstanceWindow object lives on until the state's
    // destructor hands it to the graveyard.
    if (!windowGoing && s->window && s->window->isWindow()) s->window->destroy();
}

void fireEvent(const std::shared_ptr<InstanceState>& s, DISPID id, std::vector<Variant> args) {
    // Iterates over a copy, since a handler may advise or unadvise and so change the instance's
    // map.
    const auto sinks = s->sinks;
    // A handler may release the last outside reference to the application; this one delays its end
    // until the loop is done.
    ComPtr<IDispatch> keep(s->app);
    for (const auto& [cookie, sink] : sinks) {
        // Skips sinks that an earlier handler has disconnected, and all the remaining ones once
        // the instance has ended.
        if (s->ended || !s->sinks.count(cookie)) continue;
        DispParams p{args.data(), unsigned(args.size())};
        Variant r;
        // The result is not looked at, so a failing sink does not keep the others from getting the
        // event.
        sink->Invoke(id, DISPATCH_METHOD, p, &r, nullptr);
    }
}

// WorkbookBeforeClose to the sinks; true unless one cancelled.
bool beforeClose(const std::shared_ptr<InstanceState>& s, WorkbookObject* wb) {
    // The sinks write into this local through the by-reference argument. That works because
    // fireEvent returns only after their handlers have run.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    fireEvent(s, XL_EVENT_WORKBOOKBEFORECLOSE, {Variant(static_cast<IDispatch*>(wb)), Variant::byRef(VT_BOOL, &cancel)});
    return cancel == VARIANT_FALSE;
}

bool closeWorkbook(const std::shared_ptr<InstanceState>& s, WorkbookObject* wb, bool askSinks) {
    // Taking the workbook off the list may drop its last other reference while it is still used
    // below.
    ComPtr<WorkbookObject> keep(wb);
    if (askSinks && !beforeClose(s, wb)) return false;
    // A handler may itself have closed the workbook or ended the instance. That counts as closed.
    if (s->ended || wb->closed) return true;
    const auto it = std::find(s->workbooks.begin(), s->workbooks.end(), ComPtr<WorkbookObject>(wb));
    if (it != s->workbooks.end()) s->workbooks.erase(it);
    wb->closed = true;
    // The last workbook in the list becomes active, whichever was closed: of three workbooks,
    // closing the first leaves two and active becomes 1.
    s->active = s->workbooks.empty() ? -1 : int(s->workbooks.size()) - 1;
    return true;
}

bool quitInstance(const std::shared_ptr<InstanceState>& s, bool userQuit) {
    if (s->ended) return true;
    ComPtr<IDispatch> keep(s->app);
    // Questions come only when a program quits with DisplayAlerts on. They come before the events,
    // so a Cancel here leaves the instance as it was and the sinks have heard nothing.
    if (!userQuit && s->displayAlerts) {
        // A copy of the list, because the message box lets other code run that may close workbooks
        // meanwhile; closed ones are skipped.
        for (const auto& wb : std::vector<ComPtr<WorkbookObject>>(s->workbooks)) {
            if (wb->saved || wb->closed) continue;
            const int answer = messageBox(nullptr, QStringLiteral("Сохранить изменения в файле \"%1\"?").arg(wb->name),
                                          QStringLiteral("Excel"), MB_YESNOCANCEL | MB_ICONWARNING);
            if (answer == IDCANCEL) return false;
            if (answer == IDYES && !wb->fullName.isEmpty()) wb->writeTo(wb->fullName);
        }
    }
    // The sinks are asked about each workbook before any is closed, so one that cancels keeps all
    // of them open.
    for (const auto& wb : std::vector<ComPtr<WorkbookObject>>(s->workbooks))
        if (!s->ended && !beforeClose(s, wb.get())) return false;
    endInstance(s, false);
    return true;
}

// ---- Workbook ----------------------------------------------------------------------------------

HWND WorkbookObject::ownerWindow() const {
    auto s = state.lock();
    return s && !s->ended && s->window ? s->window->hwnd() : 0;
}

// The sheet takes a reference to the workbook, so a caller that keeps just the sheet keeps the
// model too.
ComPtr<SheetObject> WorkbookObject::sheet(int index) { return makeObject<SheetObject>(ComPtr<WorkbookObject>(this), index); }

ComPtr<IDispatch> WorkbookObject::GetWorksheets() { return makeObject<SheetsObject>(ComPtr<WorkbookObject>(this)); }

// Builds the finished bytes in memory, including the conversion to .xls, and touches the target
// last. A failure on the way raises and leaves an existing file as it was.
void WorkbookObject::writeTo(const QString& path, std::int32_t format) {
    QByteArray bytes;
    QString why;
    if (!ooxml::writeXlsx(model, &bytes, &why)) raise(QStringLiteral("'%1' cannot be written: %2").arg(path, why));
    const QString posix = toPosix(path);
    // An empty result means that the Windows path has no counterpart here.
    if (posix.isEmpty()) raise(QStringLiteral("'%1' is no path of this computer").arg(path));
    if (!QFileInfo(QFileInfo(posix).absolutePath()).isDir()) raise(QStringLiteral("'%1': the folder does not exist").arg(path));
    // The model can only be written as a package; for .xls those bytes go through the converter.
    if (format == xlExcel8) {
        office::ConvertError e;
        QByteArray xls;
        if (!office::convertBytes(bytes, QStringLiteral("xlsx"), QStringLiteral("xls:MS Excel 97"), QStringLiteral("xls"), &xls, &e))
            raise(QStringLiteral("'%1' cannot be written: %2").arg(path, e.text));
        bytes = xls;
    }
    if (!office::writeFileAtomically(posix, bytes, &why)) raise(QStringLiteral("'%1' cannot be written: %2").arg(path, why));
}

void WorkbookObject::Save() {
    if (fullName.isEmpty()) raise(QStringLiteral("the workbook has no file yet: use SaveAs"));
    if (readOnly) raise(QStringLiteral("'%1' is read-only").arg(name));
    writeTo(fullName);
    // Reached only when writeTo did not raise, so a failed save leaves the workbook marked as
    // changed.
    saved = true;
}

void WorkbookObject::SaveAs(const Variant& filename, const Variant& fileFormat, const Variant& password,
                            const Variant& writeResPassword, const Variant& readOnlyRecommended, const Variant& createBackup,
                            const Variant& accessMode, const Variant& conflictResolution, const Variant& addToMru,
                            const Variant& textCodepage, const Variant& textVisualLayout, const Variant& local) {
    // Not null here, because Invoke has checked connected() before the call.
    auto s = live();
    QString path = textArg(filename);
    if (path.trimmed().isEmpty()) raise(QStringLiteral("SaveAs needs a file name"));
    path = resolveWinPath(path);
    // An omitted format is treated as xlWorkbookNormal, and both mean that the name decides:
    // "a.xls" gives 56. With an unknown extension the workbook keeps its present format.
    std::int64_t format = intArg(fileFormat, xlWorkbookNormal);
    if (format == xlWorkbookNormal) format = formatOfName(path, this->fileFormat);
    if (format != xlOpenXMLWorkbook && format != xlOpenXMLWorkbookMacroEnabled && format != xlExcel8)
        raise(QStringLiteral("file format %1 is not written (51 .xlsx, 52 .xlsm, 56 .xls)").arg(format));
    // Refused before the file is touched, rather than writing a file without the protection the
    // caller asked for.
    if (!textArg(password).isEmpty()) raise(QStringLiteral("encrypted workbooks are not written: '%1' is left as it was").arg(path));
    // A read-only workbook may be saved elsewhere; it then belongs to the new file and can be
    // written from then on.
    if (readOnly && path.compare(fullName, Qt::CaseInsensitive) == 0) raise(QStringLiteral("'%1' is read-only").arg(name));
    const QString posix = toPosix(path);
    // With DisplayAlerts off an existing file is replaced without a question. An answer other than
    // Yes raises, so the caller learns that nothing was saved.
    if (s->displayAlerts && !posix.isEmpty() && QFileInfo::exists(posix) &&
        messageBox(nullptr, QStringLiteral("Файл \"%1\" уже существует. Заменить его?").arg(path), QStringLiteral("Excel"),
                   MB_YESNO | MB_ICONWARNING) != IDYES)
        raise(QStringLiteral("'%1' was not replaced").arg(path));
    ooxml::FileSharing sharing = model.sharing;
    // An omitted password keeps the one the workbook has now.
    if (!omitted(writeResPassword)) sharing.setPassword(textArg(writeResPassword));
    sharing.readOnlyRecommended = boolArg(readOnlyRecommended, sharing.readOnlyRecommended);
    // After the swap the local holds the old settings. The writer takes them from the model, so
    // the new ones must be in place during the write, and the same swap puts the old ones back if
    // it fails.
    std::swap(model.sharing, sharing);
    try {
        writeTo(path, std::int32_t(format));
    } catch (...) {
        std::swap(model.sharing, sharing);
        throw;
    }
    // Path, name, format and flags change only after the file was written, so a failed SaveAs
    // leaves the workbook tied to its old file.
    this->fileFormat = std::int32_t(format);
    fullName = path;
    name = fileNameOf(path);
    saved = true;
    readOnly = false;
}

void WorkbookObject::Close(const Variant& saveChanges, const Variant& filename, const Variant&) {
    auto s = live();
    // Keeps the object alive, since a handler or the removal from the list may drop the other
    // references.
    ComPtr<WorkbookObject> keep(this);
    if (!beforeClose(s, this)) return;
    // Asked again because a handler may have closed the workbook or ended the instance.
    if (!live()) return;
    bool save;
    // An explicit SaveChanges suppresses the question. Without it, an unsaved workbook closes
    // without being written when DisplayAlerts is off.
    if (!omitted(saveChanges))
        save = boolArg(saveChanges, false);
    else
        save = !saved && s->displayAlerts &&
               messageBox(nullptr, QStringLiteral("Сохранить изменения в файле \"%1\"?").arg(name), QStringLiteral("Excel"),
                          MB_YESNO | MB_ICONWARNING) == IDYES;
    if (save) {
        const QString target = omitted(filename) ? fullName : resolveWinPath(textArg(filename));
        // Raises before the removal, so the workbook stays open and its content is not lost.
        if (target.isEmpty()) raise(QStringLiteral("the workbook has no file yet"));
        writeTo(target);
    }
    // False, because the sinks were already asked above and would get the event twice.
    closeWorkbook(s, this, false);
}

const DispatchTable& WorkbookObject::staticDispatchTable() {
    using C = WorkbookObject;
    // Built on the first call and shared by all workbooks. The names under params() stand in the
    // order of the method's parameters, and the getters and setters named here must fit them.
    static const DispatchTable t(nullptr, QStringLiteral("_Workbook"), {
        property<&C::GetWorksheets>(XL_WORKSHEETS, "Worksheets"),
        property<&C::GetWorksheets>(XL_SHEETS, "Sheets"),
        property<&C::GetName>(XL_NAME, "Name"),
        property<&C::GetFullName>(XL_FULLNAME, "FullName"),
        property<&C::GetSaved, &C::SetSaved>(XL_SAVED, "Saved"),
        property<&C::GetReadOnly>(XL_READONLY, "ReadOnly"),
        method<&C::Save>(XL_SAVE, "Save"),
        method<&C::SaveAs>(XL_SAVEAS, "SaveAs").params({"Filename", "FileFormat", "Password", "WriteResPassword",
                                                        "ReadOnlyRecommended", "CreateBackup", "AccessMode",
                                                        "ConflictResolution", "AddToMru", "TextCodepage",
                                                        "TextVisualLayout", "Local"}),
        method<&C::Close>(XL_CLOSE, "Close").params({"SaveChanges", "Filename", "RouteWorkbook"}),
    });
    return t;
}

// ---- Worksheet, Range, Sheets ----------------------------------------------------------------

void SheetObject::SetName(const QString& v) {
    if (!ooxml::validSheetName(v)) raise(QStringLiteral("\"%1\" is no sheet name").arg(v));
    // A hit on this very sheet is allowed, so setting the name it already has does not fail.
    const int other = book->model.sheetIndex(v);
    if (other >= 0 && other != index) raise(QStringLiteral("a sheet named \"%1\" exists").arg(v));
    sheet().name = v;
    book->saved = false;
}

ComPtr<IDispatch> SheetObject::GetCells() {
    // The whole sheet as one range costs nothing, as a range stores only its bounds.
    return makeObject<RangeObject>(ComPtr<SheetObject>(this), 1, 1, ooxml::kMaxRows, ooxml::kMaxColumns);
}

void SheetObject::PrintOut(const Variant& from, const Variant& to, const Variant& copies, const Variant&, const Variant&,
                           const Variant&, const Variant&, const Variant&, const Variant&) {
    // Nothing is printed: the job goes to the journal that printJournal returns. A negative number
    // of copies raises before anything is entered.
    if (!omitted(copies) && intArg(copies, 1) < 0) raise(QStringLiteral("copies cannot be negative"));
    PrintJob job{book->name, sheet().name, plain(copies), plain(from), plain(to)};
    std::lock_guard lock(hooks().mutex);
    hooks().prints.push_back(std::move(job));
}

const DispatchTable& SheetObject::staticDispatchTable() {
    using C = SheetObject;
    static const DispatchTable t(nullptr, QStringLiteral("_Worksheet"), {
        property<&C::GetName, &C::SetName>(XL_NAME, "Name"),
        property<&C::GetIndex>(XL_INDEX, "Index"),
        property<&C::GetCells>(XL_CELLS, "Cells"),
        property<&C::GetRange>(XL_RANGE, "Range").params({"Cell1", "Cell2"}),
        property<&C::GetColumns>(XL_COLUMNS, "Columns"),
        property<&C::GetPageSetup>(XL_PAGESETUP, "PageSetup"),
        method<&C::Paste>(XL_PASTE, "Paste").params({"Destination", "Link"}),
        method<&C::Activate>(XL_ACTIVATE, "Activate"),
        method<&C::PrintOut>(XL_PRINTOUT, "PrintOut").params({"From", "To", "Copies", "Preview", "ActivePrinter",
                                                              "PrintToFile", "Collate", "PrToFileName",
                                                              "IgnorePrintAreas"}),
    });
    return t;
}

// Turns Item's indexes, relative to the range's top left cell and counted from 1, into sheet
// coordinates. With two indexes the result may lie outside the range: in B2:C3, Item(0, 1) is B1.
void RangeObject::cellOf(const Variant& rowIndex, const Variant& columnIndex, std::uint32_t* r, std::uint32_t* c) const {
    if (omitted(rowIndex)) raise(QStringLiteral("Item needs a row"), DISP_E_PARAMNOTFOUND);
    std::int64_t dr = intArg(rowIndex, 1), dc;
    if (omitted(columnIndex)) {
        // One index counts the cells of the range row by row.
        if (dr < 1) raise(QStringLiteral("no cell %1 in the range").arg(dr));
        // In B2:C3, Item(3) gives dc = 2 % 2 + 1 = 1 and dr = 2 / 2 + 1 = 2, which is B3. Counts
        // beyond the last cell run on into the rows below the range.
        dc = (dr - 1) % columns + 1;
        dr = (dr - 1) / columns + 1;
    } else {
        dc = intArg(columnIndex, 1);
    }
    // Signed 64-bit sums let a position above or left of the sheet show up as less than 1 instead
    // of wrapping round.
    const std::int64_t row64 = std::int64_t(row) + dr - 1, col64 = std::int64_t(column) + dc - 1;
    if (row64 < 1 || row64 > ooxml::kMaxRows || col64 < 1 || col64 > ooxml::kMaxColumns)
        raise(QStringLiteral("no cell at row %1, column %2").arg(row64).arg(col64));
    *r = std::uint32_t(row64);
    *c = std::uint32_t(col64);
}

ComPtr<IDispatch> RangeObject::GetItem(const Variant& rowIndex, const Variant& columnIndex) {
    // Rows(n) and Columns(n) give a strip and, unlike single cells, must lie inside the range.
    // With a second index, even these views address a cell.
    if (view != View::Cells && omitted(columnIndex)) {
        const std::int64_t n = intArg(rowIndex, 0);
        const std::int64_t count = view == View::Rows ? rows : columns;
        if (n < 1 || n > count) raise(QStringLiteral("no %1 %2 in the range").arg(view == View::Rows ? "row" : "column").arg(n));
        // For Rows of B2:D5, n = 2 gives row 2 + 2 - 1 = 3 with 3 columns, which is B3:D3. The
        // result counts by cells again.
        if (view == View::Rows) return makeObject<RangeObject>(sheet, row + std::uint32_t(n) - 1, column, 1, columns);
        return makeObject<RangeObject>(sheet, row, column + std::uint32_t(n) - 1, rows, 1);
    }
    std::uint32_t r, c;
    cellOf(rowIndex, columnIndex, &r, &c);
    return makeObject<RangeObject>(sheet, r, c, 1, 1);
}

void RangeObject::setCell(std::uint32_t r, std::uint32_t c, const Variant& value) {
    WorkbookObject& wb = *sheet->book;
    // The conversion may raise. It runs before the sheet is written, and the saved flag follows
    // last, so a refused value changes neither.
    wb.model.sheets[std::size_t(sheet->index)].setCell(r, c, cellFromVariant(value));
    wb.saved = false;
}

void RangeObject::SetItem(const Variant& rowIndex, const Variant& columnIndex, const Variant& value) {
    std::uint32_t r, c;
    cellOf(rowIndex, columnIndex, &r, &c);
    setCell(r, c, value);
}

Variant RangeObject::GetValue() {
    // Value never deals in arrays; a larger range has to use Value2.
    if (rows != 1 || columns != 1) raise(QStringLiteral("the value of one cell only"));
    return variantOfCell(sheet->sheet().cell(row, column));
}

void RangeObject::SetValue(const Variant& value) {
    if (rows != 1 || columns != 1) raise(QStringLiteral("the value of one cell only"));
    setCell(row, column, value);
}

const DispatchTable& RangeObject::staticDispatchTable() {
    using C = RangeObject;
    static const DispatchTable t(nullptr, QStringLiteral("Range"), {
        property<&C::GetValue, &C::SetValue>(XL_DEFAULT, "_Default").hidden(),
        property<&C::GetValue, &C::SetValue>(XL_VALUE, "Value"),
        property<&C::GetItem, &C::SetItem>(XL_ITEM, "Item").params({"RowIndex", "ColumnIndex"}),
        property<&C::GetRow>(XL_ROW, "Row"),
        property<&C::GetColumn>(XL_COLUMN, "Column"),
        property<&C::GetCount>(XL_COUNT, "Count"),
        property<&C::GetValue2, &C::SetValue2>(XL_VALUE2, "Value2"),
        property<&C::GetRows>(XL_ROWS, "Rows"),
        property<&C::GetColumns>(XL_COLUMNS, "Columns"),
        property<&C::GetBorders>(XL_BORDERS, "Borders"),
        property<&C::GetInterior>(XL_INTERIOR, "Interior"),
        method<&C::AutoFit>(XL_AUTOFIT, "AutoFit"),
        method<&C::Find>(XL_FIND, "Find").params({"What", "After", "LookIn", "LookAt", "SearchOrder", "SearchDirection",
                                                  "MatchCase", "MatchByte", "SearchFormat"}),
        method<&C::FindNext>(XL_FINDNEXT, "FindNext").params({"After"}),
        method<&C::Activate>(XL_ACTIVATE, "Activate"),
        method<&C::Select>(XL_SELECT, "Select"),
        property<&C::GetFormulaR1C1, &C::SetFormulaR1C1>(XL_FORMULAR1C1, "FormulaR1C1"),
    });
    return t;
}

ComPtr<IDispatch> SheetsObject::GetItem(const Variant& index) {
    // A text is looked up as a sheet name, and anything else is read as a number counted from 1.
    // An omitted index reads as 0 and is refused.
    const Variant i = plain(index);
    if (i.vt() == VT_BSTR) {
        const int n = book->model.sheetIndex(i.bstr());
        if (n < 0) raise(QStringLiteral("no sheet \"%1\"").arg(i.bstr()), DISP_E_BADINDEX);
        return book->sheet(n);
    }
    const std::int64_t n = intArg(index, 0);
    if (n < 1 || n > GetCount()) raise(QStringLiteral("no sheet %1").arg(n), DISP_E_BADINDEX);
    return book->sheet(int(n - 1));
}

const DispatchTable& SheetsObject::staticDispatchTable() {
    using C = SheetsObject;
    static const DispatchTable t(nullptr, QStringLiteral("Sheets"), {
        property<&C::GetCount>(XL_COUNT, "Count"),
        property<&C::GetItem>(XL_ITEM, "Item").params({"Index"}),
        property<&C::GetItem>(XL_DEFAULT, "_Default").hidden(),
    });
    return t;
}

// ---- Range formats, borders, interior, page set-up ----------------------------------------------

constexpr std::uint64_t kMaxArrayCells = 4u << 20;   // Value2 arrays read or written at once

std::int32_t RangeObject::GetCount() const {
    // A full sheet has more cells than a long can hold: 1048576 * 16384 = 17179869184 is reported
    // as 2147483647. The product is taken in 64 bits for the same reason.
    const std::uint64_t n = view == View::Rows ? rows : view == View::Columns ? columns : std::uint64_t(rows) * columns;
    return std::int32_t(std::min<std::uint64_t>(n, std::uint64_t(INT32_MAX)));
}

void RangeObject::record(const QString& what, const Variant& value) {
    // Each request is appended with its rectangle and nothing is merged, so repeated formatting of
    // a range shows as several entries in call order.
    SheetFormat& f = sheet->book->formats[sheet->index];
    f.formats.push_back({row, column, rows, columns, what, plain(value)});
}

Variant RangeObject::GetValue2() {
    // One cell gives its bare value, not an array of one element.
    if (rows == 1 && columns == 1) return variantOfCell(sheet->sheet().cell(row, column));
    // The limit is 4 << 20 = 4194304 cells: 1048576 rows by 4 columns just pass, a fifth column
    // does not. A whole sheet is refused before memory is taken for it.
    if (std::uint64_t(rows) * columns > kMaxArrayCells) raise(QStringLiteral("the range is too large to read at once"));
    // Rows are the first dimension and columns the second, both with lower bound 1, so callers
    // index the array as they index cells.
    SafeArray a(VT_VARIANT, {{rows, 1}, {columns, 1}});
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            a.put(std::uint32_t(a.flatIndex({std::int32_t(r + 1), std::int32_t(c + 1)})),
                  variantOfCell(sheet->sheet().cell(row + r, column + c)));
    return Variant(std::move(a));
}

void RangeObject::SetValue2(const Variant& value) {
    const Variant v = plain(value);
    if (!v.isArray()) {
        if (std::uint64_t(rows) * columns > kMaxArrayCells) raise(QStringLiteral("the range is too large to fill at once"));
        // Converted once and before the loop, so a refused value leaves the whole range unchanged.
        const ooxml::Cell cell = cellFromVariant(v);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c) sheet->sheet().setCell(row + r, column + c, cell);
        sheet->book->saved = false;
        return;
    }
    const SafeArray* a = v.array();
    if (!a || a->dims() < 1 || a->dims() > 2) raise(QStringLiteral("Value2 takes a one- or two-dimensional array"), DISP_E_TYPEMISMATCH);
    // A one-dimensional array counts as a single row. Three values put into A1:C2 fill the first
    // row, and the second row becomes #N/A.
    const std::uint32_t ar = a->dims() == 2 ? a->bounds()[0].count : 1;
    const std::uint32_t ac = a->dims() == 2 ? a->bounds()[1].count : a->bounds()[0].count;
    // Cells of the range beyond the array get #N/A, as the spreadsheet does; array elements beyond the range are left.
    if (std::uint64_t(rows) * columns > kMaxArrayCells) raise(QStringLiteral("the range is too large to fill at once"));
    // Collects positions and converted cells first; a conversion that raises half way then has not
    // altered the sheet.
    std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, ooxml::Cell>> cells;
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            ooxml::Cell cell = ooxml::Cell::ofError(QStringLiteral("#N/A"));
            if (r < ar && c < ac) {
                // Indexes are offset by the array's own lower bounds, so arrays that start at 0
                // and at 1 fill the same cells.
                const long flat = a->dims() == 2
                                      ? a->flatIndex({a->lbound(0) + std::int32_t(r), a->lbound(1) + std::int32_t(c)})
                                      : a->flatIndex({a->lbound(0) + std::int32_t(c)});
                cell = cellFromVariant(a->get(std::uint32_t(flat)));
            }
            cells.push_back({{row + r, column + c}, std::move(cell)});
        }
    // Every value was converted before the first cell changes.
    for (auto& [at, cell] : cells) sheet->sheet().setCell(at.first, at.second, cell);
    sheet->book->saved = false;
}

// Records border settings on the range it was made from. It holds that range, so it stays usable
// after the caller has let go of it.
class BordersObject : public Automation<Borders> {
    KUV_DECLARE_DISPATCH()
public:
    explicit BordersObject(ComPtr<RangeObject> r) : range(std::move(r)) {}
    ComPtr<RangeObject> range;
    // What the getters answer until something is set on this object. Range.Borders makes a new
    // object at each read, which starts from these values again.
    Variant lineStyle = Variant(std::int32_t(xlContinuous)), weight = Variant(std::int32_t(xlThin)), value;

    Variant GetLineStyle() const { return lineStyle; }
    void SetLineStyle(const Variant& v) { lineStyle = plain(v); range->record(QStringLiteral("Borders.LineStyle"), v); }
    Variant GetWeight() const { return weight; }
    void SetWeight(const Variant& v) { weight = plain(v); range->record(QStringLiteral("Borders.Weight"), v); }
    Variant GetValue() const { return value; }
    void SetValue(const Variant& v) { value = plain(v); range->record(QStringLiteral("Borders.Value"), v); }

    QString objectName() const override { return QStringLiteral("Borders"); }
    bool connected() const override { return range->connected(); }
    HWND ownerWindow() const override { return range->ownerWindow(); }
};

const DispatchTable& BordersObject::staticDispatchTable() {
    using C = BordersObject;
    static const DispatchTable t(nullptr, QStringLiteral("Borders"), {
        property<&C::GetValue, &C::SetValue>(XL_VALUE, "Value"),
        property<&C::GetLineStyle, &C::SetLineStyle>(XL_LINESTYLE, "LineStyle"),
        property<&C::GetWeight, &C::SetWeight>(XL_WEIGHT, "Weight"),
    });
    return t;
}

class InteriorObject : public Automation<Interior> {
    KUV_DECLARE_DISPATCH()
public:
    explicit InteriorObject(ComPtr<RangeObject> r) : range(std::move(r)) {}
    ComPtr<RangeObject> range;
    Variant color = Variant(std::int32_t(0xFFFFFF));

    Variant GetColor() const { return color; }
    void SetColor(const Variant& v) {
        Variant n;
        // The colour is brought to a long first, so a text that is no number is refused and the
        // record always holds a VT_I4.
        if (FAILED(VariantChangeType(&n, plain(v), 0, VT_I4))) raise(QStringLiteral("a colour is a number"), DISP_E_TYPEMISMATCH);
        color = n;
        range->record(QStringLiteral("Interior.Color"), n);
    }

    QString objectName() const override { return QStringLiteral("Interior"); }
    bool connected() const override { return range->connected(); }
    HWND ownerWindow() const override { return range->ownerWindow(); }
};

const DispatchTable& InteriorObject::staticDispatchTable() {
    using C = InteriorObject;
    static const DispatchTable t(nullptr, QStringLiteral("Interior"), {
        property<&C::GetColor, &C::SetColor>(XL_COLOR, "Color"),
    });
    return t;
}

ComPtr<IDispatch> RangeObject::GetBorders() { return makeObject<BordersObject>(ComPtr<RangeObject>(this)); }
ComPtr<IDispatch> RangeObject::GetInterior() { return makeObject<InteriorObject>(ComPtr<RangeObject>(this)); }

// Page settings go to the workbook's record for the sheet and not into this object, so a second
// PageSetup object of the same sheet reads what the first one set.
class PageSetupObject : public Automation<PageSetup> {
    KUV_DECLARE_DISPATCH()
public:
    explicit PageSetupObject(ComPtr<SheetObject> s) : sheet(std::move(s)) {}
    ComPtr<SheetObject> sheet;

    // A setting that was never made reads as empty; no defaults are filled in.
    Variant get(const char* name) const {
        const SheetFormat& f = sheet->book->formats[sheet->index];
        for (const auto& [n, v] : f.pageSetup)
            if (n == QLatin1String(name)) return v;
        return Variant();
    }
    void set(const char* name, const Variant& v) {
        SheetFormat& f = sheet->book->formats[sheet->index];
        // A name occurs once: setting it again replaces the value in place, in contrast to range
        // formats, which are appended.
        for (auto& [n, value] : f.pageSetup)
            if (n == QLatin1String(name)) {
                value = plain(v);
                return;
            }
        f.pageSetup.emplace_back(QString::fromLatin1(name), plain(v));
    }
    Variant GetZoom() const { return get("Zoom"); }
    void SetZoom(const Variant& v) { set("Zoom", v); }
    Variant GetFitToPagesWide() const { return get("FitToPagesWide"); }
    void SetFitToPagesWide(const Variant& v) { set("FitToPagesWide", v); }
    Variant GetFitToPagesTall() const { return get("FitToPagesTall"); }
    void SetFitToPagesTall(const Variant& v) { set("FitToPagesTall", v); }
    QString GetLeftHeader() const { return get("LeftHeader").toString(); }
    void SetLeftHeader(const QString& v) { set("LeftHeader", Variant(v)); }
    QString GetRightHeader() const { return get("RightHeader").toString(); }
    void SetRightHeader(const QString& v) { set("RightHeader", Variant(v)); }

    QString objectName() const override { return QStringLiteral("PageSetup"); }
    bool connected() const override { return sheet->connected(); }
    HWND ownerWindow() const override { return sheet->ownerWindow(); }
};

const DispatchTable& PageSetupObject::staticDispatchTable() {
    using C = PageSetupObject;
    static const DispatchTable t(nullptr, QStringLiteral("PageSetup"), {
        property<&C::GetZoom, &C::SetZoom>(XL_ZOOM, "Zoom"),
        property<&C::GetFitToPagesWide, &C::SetFitToPagesWide>(XL_FITTOPAGESWIDE, "FitToPagesWide"),
        property<&C::GetFitToPagesTall, &C::SetFitToPagesTall>(XL_FITTOPAGESTALL, "FitToPagesTall"),
        property<&C::GetLeftHeader, &C::SetLeftHeader>(XL_LEFTHEADER, "LeftHeader"),
        property<&C::GetRightHeader, &C::SetRightHeader>(XL_RIGHTHEADER, "RightHeader"),
    });
    return t;
}

// A cell or a range given as an object of this sheet, or as a reference text ("A1", "A1:C3").
void rangeBounds(SheetObject* s, const Variant& given, std::uint32_t* r1, std::uint32_t* c1, std::uint32_t* r2,
                 std::uint32_t* c2) {
    const Variant v = plain(given);
    if (v.vt() == VT_DISPATCH) {
        // The workbook and the index are compared, not the sheet objects, because each access to a
        // sheet makes a new handle.
        auto* r = dynamic_cast<RangeObject*>(v.dispatch());
        if (!r || r->sheet->book.get() != s->book.get() || r->sheet->index != s->index)
            raise(QStringLiteral("the range is not one of this sheet"));
        *r1 = r->row;
        *c1 = r->column;
        *r2 = r->row + r->rows - 1;
        *c2 = r->column + r->columns - 1;
        return;
    }
    const QString text = textArg(given);
    const QStringList parts = text.split(QLatin1Char(':'));
    // Dollar signs are dropped, so "$B$2" means the same as "B2". More than one colon is refused.
    if (parts.size() > 2 || !ooxml::parseCellReference(QString(parts.front()).remove(QLatin1Char('$')), r1, c1))
        raise(QStringLiteral("\"%1\" is no range").arg(text));
    *r2 = *r1;
    *c2 = *c1;
    // The corners are returned as written: "C3:A1" leaves the first corner below the second.
    // Callers that need a rectangle have to order them.
    if (parts.size() == 2 && !ooxml::parseCellReference(QString(parts[1]).remove(QLatin1Char('$')), r2, c2))
        raise(QStringLiteral("\"%1\" is no range").arg(text));
}

ComPtr<IDispatch> SheetObject::GetRange(const Variant& cell1, const Variant& cell2) {
    if (omitted(cell1)) raise(QStringLiteral("Range needs a cell"), DISP_E_PARAMNOTFOUND);
    std::uint32_t r1, c1, r2, c2;
    rangeBounds(this, cell1, &r1, &c1, &r2, &c2);
    // Orders the corners, so "C3:A1" and "A1:C3" give the same range.
    std::uint32_t top = std::min(r1, r2), left = std::min(c1, c2), bottom = std::max(r1, r2), right = std::max(c1, c2);
    if (!omitted(cell2)) {
        rangeBounds(this, cell2, &r1, &c1, &r2, &c2);
        // With two arguments the result is the smallest rectangle round both: Range("B2", "D5")
        // gives top 2, left 2, 4 rows and 3 columns.
        top = std::min({top, r1, r2});
        left = std::min({left, c1, c2});
        bottom = std::max({bottom, r1, r2});
        right = std::max({right, c1, c2});
    }
    return makeObject<RangeObject>(ComPtr<SheetObject>(this), top, left, bottom - top + 1, right - left + 1);
}

ComPtr<IDispatch> SheetObject::GetColumns() {
    // The same rectangle as Cells; only the view differs, so that one index picks a column.
    return makeObject<RangeObject>(ComPtr<SheetObject>(this), 1, 1, ooxml::kMaxRows, ooxml::kMaxColumns,
                                   RangeObject::View::Columns);
}

ComPtr<IDispatch> SheetObject::GetPageSetup() { return makeObject<PageSetupObject>(ComPtr<SheetObject>(this)); }

// ---- Workbooks -------------------------------------------------------------------------------

HWND WorkbooksObject::ownerWindow() const {
    auto s = state.lock();
    return s && !s->ended && s->window ? s->window->hwnd() : 0;
}

std::int32_t WorkbooksObject::GetCount() const {
    auto s = state.lock();
    return s ? std::int32_t(s->workbooks.size()) : 0;
}

ComPtr<IDispatch> WorkbooksObject::GetItem(const Variant& index) {
    auto s = state.lock();
    const Variant i = plain(index);
    if (i.vt() == VT_BSTR) {
        // Matches the name without its folder. If two workbooks share a name, the one that was
        // opened first is returned.
        for (const auto& wb : s->workbooks)
            if (wb->name.compare(i.bstr(), Qt::CaseInsensitive) == 0) return wb;
        raise(QStringLiteral("no workbook \"%1\"").arg(i.bstr()), DISP_E_BADINDEX);
    }
    const std::int64_t n = intArg(index, 0);
    if (n < 1 || n > std::int64_t(s->workbooks.size())) raise(QStringLiteral("no workbook %1").arg(n), DISP_E_BADINDEX);
    return s->workbooks[std::size_t(n - 1)];
}

ComPtr<IDispatch> WorkbooksObject::Open(const Variant& filename, const Variant&, const Variant& readOnlyArg,
                                        const Variant&, const Variant& password, const Variant& writeResPassword,
                                        const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                                        const Variant&, const Variant&, const Variant&, const Variant&) {
    auto s = state.lock();
    const QString given = textArg(filename);
    if (given.trimmed().isEmpty()) raise(QStringLiteral("Open needs a file name"));
    const QString path = resolveWinPath(given);
    // Refused before the file is looked at; no attempt is made to open it without the password.
    if (!textArg(password).isEmpty())
        raise(QStringLiteral("'%1': encrypted workbooks are not opened by this spreadsheet server").arg(path));
    // A file that is already open is activated and returned as it stands, with its unsaved
    // changes. The read-only and password arguments do not count then.
    for (const auto& wb : s->workbooks)
        if (wb->fullName.compare(path, Qt::CaseInsensitive) == 0) {
            // wb refers to the element inside the vector, so the distance from its start is the
            // index.
            s->active = int(&wb - s->workbooks.data());
            return wb;
        }
    ooxml::Workbook model;
    std::int32_t format = xlOpenXMLWorkbook;
    readWorkbookFile(path, &model, &format);
    bool readOnly = boolArg(readOnlyArg, false);
    // A file with a write password opens read-only when none is given and raises when the given
    // one is wrong. With the right one the ReadOnly argument decides.
    if (model.sharing.hasPassword()) {
        const QString pw = textArg(writeResPassword);
        if (pw.isEmpty()) readOnly = true;
        else if (!model.sharing.checkPassword(pw)) raise(QStringLiteral("'%1': the write password is not correct").arg(path));
    }
    // Created and listed only after everything that can raise, so a failed Open leaves the list
    // and the active workbook alone.
    auto wb = makeObject<WorkbookObject>(state, std::move(model), path, fileNameOf(path));
    wb->readOnly = readOnly;
    wb->fileFormat = format;
    s->workbooks.push_back(wb);
    s->active = int(s->workbooks.size()) - 1;
    return wb;
}

ComPtr<IDispatch> WorkbooksObject::Add(const Variant& templ) {
    auto s = state.lock();
    ooxml::Workbook model;
    const Variant t = plain(templ);
    if (t.vt() == VT_BSTR) {
        std::int32_t format;
        // Caught so that the message names the template as the caller wrote it.
        try {
            readWorkbookFile(resolveWinPath(t.bstr()), &model, &format);
        } catch (const DispatchException& e) {
            raise(QStringLiteral("template '%1' does not open: %2").arg(t.bstr(), e.description()));
        }
        // The write password and the read-only recommendation belong to the template's file and
        // are not passed on to the new workbook.
        model.sharing = ooxml::FileSharing();
    } else {
        const std::int64_t kind = intArg(templ, 0);
        // xlWBATWorksheet asks for a single sheet; without a template the number comes from
        // SheetsInNewWorkbook.
        model = ooxml::Workbook::create(kind == xlWBATWorksheet ? 1 : s->sheetsInNewWorkbook, QString::fromUtf8(kNewSheetName));
    }
    // The path stays empty, so Save raises until SaveAs has named a file. The number is taken only
    // here, after the template was read, so a failed Add uses none up.
    auto wb = makeObject<WorkbookObject>(state, std::move(model), QString(), QString::fromUtf8(kNewBookName).arg(++s->newBooks));
    s->workbooks.push_back(wb);
    s->active = int(s->workbooks.size()) - 1;
    return wb;
}

const DispatchTable& WorkbooksObject::staticDispatchTable() {
    using C = WorkbooksObject;
    static const DispatchTable t(nullptr, QStringLiteral("Workbooks"), {
        property<&C::GetCount>(XL_COUNT, "Count"),
        property<&C::GetItem>(XL_ITEM, "Item").params({"Index"}),
        method<&C::Open>(XL_OPEN, "Open").params({"Filename", "UpdateLinks", "ReadOnly", "Format", "Password",
                                                  "WriteResPassword", "IgnoreReadOnlyRecommended", "Origin",
                                                  "Delimiter", "Editable", "Notify", "Converter", "AddToMru",
                                                  "Local", "CorruptLoad"}),
        method<&C::Add>(XL_ADD, "Add").params({"Template"}),
        method<&C::Close>(XL_CLOSE, "Close"),
    });
    return t;
}

const DispatchTable& AppObject::staticDispatchTable() {
    using C = AppObject;
    static const DispatchTable t(nullptr, QStringLiteral("_Application"), {
        property<&C::GetVisible, &C::SetVisible>(XL_VISIBLE, "Visible"),
        property<&C::GetDisplayAlerts, &C::SetDisplayAlerts>(XL_DISPLAYALERTS, "DisplayAlerts"),
        property<&C::GetScreenUpdating, &C::SetScreenUpdating>(XL_SCREENUPDATING, "ScreenUpdating"),
        property<&C::GetCalculation, &C::SetCalculation>(XL_CALCULATION, "Calculation"),
        property<&C::GetSheetsInNewWorkbook, &C::SetSheetsInNewWorkbook>(XL_SHEETSINNEWWORKBOOK, "SheetsInNewWorkbook"),
        property<&C::GetWorkbooks>(XL_WORKBOOKS, "Workbooks"),
        property<&C::GetActiveWorkbook>(XL_ACTIVEWORKBOOK, "ActiveWorkbook"),
        property<&C::GetHwnd>(XL_HWND, "Hwnd"),
        method<&C::Quit>(XL_QUIT, "Quit"),
        method<&C::CalculateFull>(XL_CALCULATEFULL, "CalculateFull"),
        method<&C::Save>(XL_SAVE, "Save").params({"Filename"}),
        property<&C::GetActiveSheet>(XL_ACTIVESHEET, "ActiveSheet"),
        property<&C::GetActiveCell>(XL_ACTIVECELL, "ActiveCell"),
        property<&C::GetCells>(XL_CELLS, "Cells"),
        property<&C::GetRange>(XL_RANGE, "Range").params({"Cell1", "Cell2"}),
    });
    return t;
}

// ---- the active workbook, sheet and cell; finding; pasting ------------------------------------

void WorkbooksObject::Close() {
    auto s = state.lock();
    // Works on a copy, as each Close takes its workbook off the list. One that a sink keeps open
    // does not stop the others.
    for (const auto& wb : std::vector<ComPtr<WorkbookObject>>(s->workbooks)) {
        // A handler of an earlier Close may have quit the application.
        if (s->ended) return;
        if (!wb->closed) wb->Close(Variant::missing(), Variant::missing(), Variant::missing());
    }
}

void AppObject::Save(const Variant& filename) {
    WorkbookObject* wb = activeBook();
    // Without a name this is the active workbook's Save; with one it is SaveAs with everything
    // else left open, so the extension decides the format.
    if (omitted(filename)) {
        wb->Save();
        return;
    }
    const Variant m = Variant::missing();
    wb->SaveAs(filename, m, m, m, m, m, m, m, m, m, m, m);
}

ComPtr<SheetObject> AppObject::activeSheet() const {
    WorkbookObject* wb = activeBook();
    if (wb->model.sheets.empty()) raise(QStringLiteral("the workbook has no sheet"));
    // An index outside the sheets falls back to the first one, and the list is known not to be
    // empty here.
    if (wb->activeSheet < 0 || wb->activeSheet >= int(wb->model.sheets.size())) wb->activeSheet = 0;
    return wb->sheet(wb->activeSheet);
}

ComPtr<IDispatch> AppObject::GetCells() { return activeSheet()->GetCells(); }

ComPtr<IDispatch> AppObject::GetRange(const Variant& cell1, const Variant& cell2) {
    return activeSheet()->GetRange(cell1, cell2);
}

ComPtr<IDispatch> AppObject::GetActiveCell() {
    ComPtr<SheetObject> ws = activeSheet();
    const auto [r, c] = ws->book->activeCell(ws->index);
    return makeObject<RangeObject>(ws, r, c, 1, 1);
}

// Sets all three levels at once: the cell of the sheet, the sheet of the workbook and the workbook
// of the instance. For a closed workbook only its own two fields change.
void makeActive(WorkbookObject* wb, int sheetIndex, std::uint32_t row, std::uint32_t column) {
    wb->activeSheet = sheetIndex;
    wb->activeCells[sheetIndex] = {row, column};
    if (auto s = wb->live()) {
        // A workbook does not know its position, so it is looked up by identity.
        for (std::size_t i = 0; i < s->workbooks.size(); ++i)
            if (s->workbooks[i].get() == wb) s->active = int(i);
    }
}

Variant SheetObject::Activate() {
    // Activating a sheet brings back the cell that was last active on it.
    const auto [r, c] = book->activeCell(index);
    makeActive(book.get(), index, r, c);
    return Variant(true);
}

Variant RangeObject::Activate() {
    // The top left cell becomes the active one. The extent of a selection is not kept.
    makeActive(sheet->book.get(), sheet->index, row, column);
    return Variant(true);
}

Variant RangeObject::GetFormulaR1C1() {
    // Cells hold values and no formulas, so this reads the value of the range's top left cell.
    const ooxml::Cell* c = sheet->sheet().cell(row, column);
    return variantOfCell(c);
}

void RangeObject::SetFormulaR1C1(const Variant& value) {
    const Variant v = plain(value);
    // Only texts are treated like typed input: "12" becomes the number 12 here, while Value and
    // Value2 keep it as text.
    if (v.vt() != VT_BSTR) {
        SetValue2(value);
        return;
    }
    // Refused before a cell changes; stored as text, the formula would look accepted and never
    // give a result.
    if (v.bstr().startsWith(QLatin1Char('='))) raise(QStringLiteral("formulas are not taken by this spreadsheet server"));
    const ooxml::Cell cell = cellOfInput(v.bstr());
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) sheet->sheet().setCell(row + r, column + c, cell);
    sheet->book->saved = false;
}

ComPtr<IDispatch> RangeObject::Find(const Variant& what, const Variant& after, const Variant&, const Variant& lookAt,
                                    const Variant& searchOrder, const Variant& searchDirection, const Variant& matchCase,
                                    const Variant&, const Variant&) {
    if (omitted(what)) raise(QStringLiteral("Find needs a text"), DISP_E_PARAMNOTFOUND);
    // LookAt, SearchOrder and MatchCase stay for the next Find, as the spreadsheet keeps them.
    WorkbookObject::FindSettings& how = sheet->book->lastFind[sheet->index];
    how.what = textArg(what);
    how.lookAt = intArg(lookAt, how.lookAt);
    how.order = intArg(searchOrder, how.order);
    how.matchCase = boolArg(matchCase, how.matchCase);
    // The direction is not kept: an omitted one means xlNext, and FindNext always goes forward.
    const std::int64_t direction = intArg(searchDirection, xlNext);
    if (direction != xlNext && direction != xlPrevious) raise(QStringLiteral("%1 is no search direction").arg(direction));
    return search(how, direction == xlNext, after);
}

ComPtr<IDispatch> RangeObject::FindNext(const Variant& after) {
    // The settings belong to the sheet, so FindNext may be called on another range than Find.
    // Before the first Find on the sheet it answers null.
    const auto it = sheet->book->lastFind.find(sheet->index);
    if (it == sheet->book->lastFind.end()) return nullptr;
    return search(it->second, true, after);
}

// The next matching cell after `after` (the range's first cell when omitted), in
// the order asked, going round to the range's start; null when none matches.
ComPtr<IDispatch> RangeObject::search(const WorkbookObject::FindSettings& how, bool forward, const Variant& after) {
    // Each text contains the empty one, so without this test every stored cell would match.
    if (how.what.isEmpty()) return nullptr;
    std::uint32_t ar = row, ac = column;
    if (!omitted(after)) {
        std::uint32_t r2, c2;
        // Only the top left cell of `after` is used as the starting point.
        rangeBounds(sheet.get(), after, &ar, &ac, &r2, &c2);
    }
    const bool byColumns = how.order == xlByColumns;
    using Key = std::pair<std::uint32_t, std::uint32_t>;
    // Puts the leading coordinate first, so the plain order of pairs is the search order: C2 is
    // (2, 3) by rows and (3, 2) by columns.
    auto key = [&](std::uint32_t r, std::uint32_t c) { return byColumns ? Key(c, r) : Key(r, c); };
    const Key start = key(ar, ac);
    const Qt::CaseSensitivity cs = how.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::vector<Key> found;
    // Rows and cells are sorted maps of what is stored. lower_bound jumps straight to the first
    // one in the range, so searching a whole sheet costs only its stored cells.
    const auto& rowsMap = sheet->sheet().rows;
    const std::uint64_t lastRow = std::uint64_t(row) + rows - 1, lastColumn = std::uint64_t(column) + columns - 1;
    for (auto rit = rowsMap.lower_bound(row); rit != rowsMap.end() && rit->first <= lastRow; ++rit)
        for (auto cit = rit->second.lower_bound(column); cit != rit->second.end() && cit->first <= lastColumn; ++cit) {
            const QString text = shownText(cit->second);
            // Anything but xlWhole is taken as a search within the text.
            const bool match = how.lookAt == xlWhole ? text.compare(how.what, cs) == 0 : text.contains(how.what, cs);
            if (match) found.push_back(key(rit->first, cit->first));
        }
    if (found.empty()) return nullptr;
    std::sort(found.begin(), found.end());
    Key pick;
    if (forward) {
        // Strictly after the start, so the start cell is tried last. With matches at B2, D3 and B5
        // by rows, D3 leads to B5, and B5 goes round to B2. A sole match is found again from
        // itself.
        const auto it = std::upper_bound(found.begin(), found.end(), start);
        pick = it == found.end() ? found.front() : *it;
    } else {
        // The neighbour before the first match not less than the start. With the same cells, D3
        // leads back to B2, and B2 goes round to B5.
        const auto it = std::lower_bound(found.begin(), found.end(), start);
        pick = it == found.begin() ? found.back() : *(it - 1);
    }
    // Undoes the swap that key made for a search by columns.
    const std::uint32_t r = byColumns ? pick.second : pick.first, c = byColumns ? pick.first : pick.second;
    return makeObject<RangeObject>(sheet, r, c, 1, 1);
}

// Pastes the clipboard's text with tabs between columns and line ends between rows. The size comes
// from the text and not from the destination, whose top left cell alone is used.
void SheetObject::Paste(const Variant& destination, const Variant&) {
    std::uint32_t r, c;
    if (omitted(destination)) {
        std::tie(r, c) = book->activeCell(index);
    } else {
        std::uint32_t r2, c2;
        rangeBounds(this, destination, &r, &c, &r2, &c2);
    }
    // The clipboard exists only in a GUI application, so a program built on QCoreApplication gets
    // an error here.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui || !QGuiApplication::clipboard()) raise(QStringLiteral("there is no clipboard to paste from"));
    QString text = QGuiApplication::clipboard()->text();
    // The pair has to be replaced first; taken the other way round, each "\r\n" would become two
    // line ends and leave blank rows.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Copied tables often end with a line end. Kept, it would make one more row whose empty field
    // overwrites the cell below: "a\tb\n" is one row of two cells.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text.isEmpty()) raise(QStringLiteral("the clipboard holds no text to paste"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<std::pair<Key2, ooxml::Cell>> cells;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        // Lines may differ in length. A short one leaves the cells beyond its end alone, while an
        // empty field between tabs writes an empty cell.
        for (qsizetype j = 0; j < fields.size(); ++j) {
            // Added in 64 bits and compared with the sheet's limits before anything is written, so
            // a text that does not fit changes nothing.
            const std::uint64_t rr = std::uint64_t(r) + std::uint64_t(i), cc = std::uint64_t(c) + std::uint64_t(j);
            if (rr > ooxml::kMaxRows || cc > ooxml::kMaxColumns) raise(QStringLiteral("the clipboard's text does not fit the sheet"));
            cells.push_back({{std::uint32_t(rr), std::uint32_t(cc)}, cellOfInput(fields[j])});
        }
    }
    // Every value was taken before the first cell changes.
    for (const auto& [at, cell] : cells) sheet().setCell(at.first, at.second, cell);
    book->saved = false;
}

// Each creation starts an instance of its own, with its own window and workbooks; running
// instances are never handed out again.
class Factory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        if (!out) return E_POINTER;
        auto app = makeObject<AppObject>();
        app->setClassId(SpreadsheetServer::classId());
        *out = app;
        return S_OK;
    }
};

// Looks up a running instance by its place in the live list. The shared pointer is taken under the
// lock and keeps the state for the caller even if the instance ends right after.
std::shared_ptr<InstanceState> liveState(int index) {
    std::lock_guard lock(hooks().mutex);
    if (index < 0 || index >= int(hooks().live.size())) return nullptr;
    return hooks().live[std::size_t(index)]->state;
}

// Accepts a null state, so it can take liveState's answer directly. The pointer is borrowed and
// holds no reference.
WorkbookObject* workbookOf(const std::shared_ptr<InstanceState>& s, int workbook) {
    if (!s || workbook < 0 || workbook >= int(s->workbooks.size())) return nullptr;
    return s->workbooks[std::size_t(workbook)].get();
}

} // namespace

// ---- the server's face for the program and its tests ----------------------------------------

const CLSID& SpreadsheetServer::classId() {
    static const CLSID id = Guid::parse(QStringLiteral("{F9B1ED43-553C-4D5D-9808-6C9701A84C41}"));
    return id;
}

void SpreadsheetServer::registerClass() {
    CoRegisterClassObject(classId(), makeObject<Factory>().get(), QString::fromLatin1(kExcelProgId));
}

void SpreadsheetServer::revokeClass() { CoRevokeClassObject(classId()); }

std::vector<ExcelCall> SpreadsheetServer::journal() {
    // The entries are copied under the lock, so the caller's list does not change while calls go
    // on.
    std::lock_guard lock(hooks().mutex);
    return hooks().journal;
}

std::vector<ExcelCall> SpreadsheetServer::calls(const QString& member) {
    std::vector<ExcelCall> out;
    // Accepts "Save" as well as "Workbook.Save", by the same rule as faults, and filters a copy,
    // so the lock is not held meanwhile.
    for (const ExcelCall& c : journal())
        if (c.member.compare(member, Qt::CaseInsensitive) == 0 ||
            (c.object + QLatin1Char('.') + c.member).compare(member, Qt::CaseInsensitive) == 0)
            out.push_back(c);
    return out;
}

void SpreadsheetServer::clearJournal() {
    std::lock_guard lock(hooks().mutex);
    // Faults and the ignore flags stay; reset() clears those too.
    hooks().journal.clear();
    hooks().prints.clear();
}

std::vector<PrintJob> SpreadsheetServer::printJournal() {
    std::lock_guard lock(hooks().mutex);
    return hooks().prints;
}

void SpreadsheetServer::failCall(const QString& member, HRESULT code, int times) {
    std::lock_guard lock(hooks().mutex);
    // Entries are tried in the order they were added, so a second one for the same member takes
    // effect once the first is used up.
    hooks().faults.push_back({member, code, times});
}

void SpreadsheetServer::setQuitIgnored(bool ignored) {
    std::lock_guard lock(hooks().mutex);
    hooks().quitIgnored = ignored;
}

void SpreadsheetServer::setCloseIgnored(bool ignored) {
    std::lock_guard lock(hooks().mutex);
    hooks().closeIgnored = ignored;
}

void SpreadsheetServer::reset() {
    // Running instances are not touched; they stay in the live list until they end.
    std::lock_guard lock(hooks().mutex);
    hooks().journal.clear();
    hooks().prints.clear();
    hooks().faults.clear();
    hooks().quitIgnored = false;
    hooks().closeIgnored = false;
}

int SpreadsheetServer::liveCount() {
    std::lock_guard lock(hooks().mutex);
    return int(hooks().live.size());
}

ComPtr<IDispatch> SpreadsheetServer::instance(int index) {
    std::lock_guard lock(hooks().mutex);
    if (index < 0 || index >= int(hooks().live.size())) return nullptr;
    // The reference is taken while the lock still keeps the entry in the list.
    return ComPtr<IDispatch>(hooks().live[std::size_t(index)]);
}

HWND SpreadsheetServer::instanceWindow(int index) {
    auto s = liveState(index);
    return s && s->window ? s->window->hwnd() : 0;
}

// Acts as a user typing into a cell: changes the model first and then tells the sinks. It does not
// pass through Invoke, so the journal gets no entry and faults do not apply.
bool SpreadsheetServer::userEditCell(int instance, int workbook, int sheet, std::uint32_t row, std::uint32_t column,
                                     const Variant& value) {
    auto s = liveState(instance);
    WorkbookObject* wb = workbookOf(s, workbook);
    if (!wb || sheet < 0 || sheet >= int(wb->model.sheets.size()) || row < 1 || row > ooxml::kMaxRows || column < 1 ||
        column > ooxml::kMaxColumns)
        return false;
    // A value that no cell can hold is reported as false instead of an exception, and no event is
    // fired.
    try {
        wb->model.sheets[std::size_t(sheet)].setCell(row, column, cellFromVariant(value));
    } catch (const DispatchException&) {
        return false;
    }
    wb->saved = false;
    auto ws = wb->sheet(sheet);
    ComPtr<IDispatch> target = makeObject<RangeObject>(ws, row, column, 1, 1);
    // The sinks get the sheet and the changed cell, in this order. The locals hold both objects
    // until the handlers have returned.
    fireEvent(s, XL_EVENT_SHEETCHANGE, {Variant(static_cast<IDispatch*>(ws.get())), Variant(target.get())});
    return true;
}

bool SpreadsheetServer::userRecalculate(int instance, int workbook, int sheet) {
    auto s = liveState(instance);
    WorkbookObject* wb = workbookOf(s, workbook);
    if (!wb || sheet < 0 || sheet >= int(wb->model.sheets.size())) return false;
    auto ws = wb->sheet(sheet);
    // No value changes, as there is nothing to calculate; only the event goes out.
    fireEvent(s, XL_EVENT_SHEETCALCULATE, {Variant(static_cast<IDispatch*>(ws.get()))});
    return true;
}

bool SpreadsheetServer::userCloseWorkbook(int instance, int workbook) {
    auto s = liveState(instance);
    WorkbookObject* wb = workbookOf(s, workbook);
    if (!wb) return false;
    // The sinks may cancel here, so a true result says that the workbook was found and not that it
    // has closed. Unsaved changes are dropped without a question.
    closeWorkbook(s, wb, true);
    return true;
}

bool SpreadsheetServer::sheetFormat(int instance, int workbook, int sheet, SheetFormat* out) {
    WorkbookObject* wb = workbookOf(liveState(instance), workbook);
    if (!wb || sheet < 0 || sheet >= int(wb->model.sheets.size())) return false;
    // find is used so that looking does not create an entry. A sheet without any record gives an
    // empty SheetFormat and still true.
    const auto it = wb->formats.find(sheet);
    *out = it == wb->formats.end() ? SheetFormat() : it->second;
    return true;
}

bool SpreadsheetServer::workbookModel(int instance, int workbook, ooxml::Workbook* out) {
    WorkbookObject* wb = workbookOf(liveState(instance), workbook);
    if (!wb) return false;
    *out = wb->model;
    return true;
}

namespace {
// Registers the class during static initialisation, so the program need not call registerClass
// itself. The comma expression only supplies a value for the constant.
const int g_registered = (SpreadsheetServer::registerClass(), 0);
} // namespace

} // namespace kuv::excel
