// Программируемый компонент: a VBScript program on the page. The program runs in
// the component's own script control with the component as "This" and every other
// component of the project under a script-safe form of its caption. Values that
// arrive become calls of NeighborCall / NeighborCallArr, queued and run one after
// the other on the window thread; Initialization runs at the run start, onClose at
// the stop. A script error stops the calls until the next run and opens the
// program editor at the failing line.
#include <ComponentModule.h>
#include <ProgDialog.h>
#include <ScriptControl.h>
#include <ScriptText.h>

#include <kuv/cmdline.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/paths.h>
#include <kuv/process.h>
#include <kuv/settings.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

namespace kuv {

namespace {

// Posted by QueueCall to the component's own window, so that a value arriving on any thread is run
// later by windowProc on the window thread.
constexpr UINT WM_KUV_SCRIPT_CALL = 1524;
// Counted in elements. Counts are clamped to 0..500000 and indexes to 0..499999, so a program's
// wrong number cannot reach outside the buffer.
constexpr std::int32_t kArraySize = 500000;
// Measured on the finished line with its two quotes and one blank, which leaves 252 characters for
// program name and parameters together.
constexpr int kMaxCommandLine = 255;

// QueueCall compares against this name to choose the synchronous path, so OnRunMode has to queue
// the start call under the same string.
const QString& initializationName() {
    static const QString s = QStringLiteral("Initialization");
    return s;
}

// The signatures of Initialization that older programs carry.
QString replaceOldSignatures(QString text) {
    // The spellings differ in blanks alone. The replacement contains none of them, so running this
    // again on converted text changes nothing, and both loading and saving may call it.
    static const char* const kOld[] = {
        "Initialization(MessageID, CallMessageName, param)",
        "Initialization(MessageID,CallMessageName,param)",
        "Initialization(MessageID, CallMessageName,param)",
        "Initialization(MessageID,CallMessageName, param)",
        "Initialization( MessageID,CallMessageName,param )",
    };
    for (const char* old : kOld) text.replace(QLatin1String(old), QLatin1String("Initialization(param)"));
    return text;
}

// Every "from." that follows a blank or a tab becomes "to.".
QString rewriteReferences(QString text, const QString& from, const QString& to) {
    // An empty name would leave the bare "." as the pattern and hit unrelated dots.
    if (from.isEmpty() || from == to) return text;
    const QString pattern = from + QLatin1Char('.');
    qsizetype pos = 0;
    while ((pos = text.indexOf(pattern, pos)) >= 0) {
        // The blank or tab marks the start of a name. With from "Pump" and to "P1", " Pump.Value"
        // becomes " P1.Value", while "BigPump.Value" keeps its text because a "g" stands before
        // the match.
        if (pos > 0 && (text[pos - 1] == QLatin1Char(' ') || text[pos - 1] == QLatin1Char('\t'))) {
            text.replace(pos, from.size(), to);
            // Continues behind the inserted name. Searching it again could find the old name
            // inside the new one and never end.
            pos += to.size();
        } else {
            ++pos;
        }
    }
    return text;
}

} // namespace

class CKuvScriptCtrl;

// "This" for the engine and the editor: forwards every call to the component
// and holds no reference on it, so registering it never keeps the component
// alive. Detached when the component closes.
class ScriptSelf : public IDispatch {
public:
    explicit ScriptSelf(IDispatch* target) : m_target(target) {}
    // The engine or an interrupted run may still hold this object afterwards. Its calls then get
    // an error code instead of reaching a component that is gone. Detaching twice does no harm,
    // and both OnClose and the destructor do it.
    void detach() { m_target = nullptr; }
    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) override {
        return m_target ? m_target->Invoke(id, flags, params, result, excep) : E_UNEXPECTED;
    }
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) override {
        return m_target ? m_target->GetIDsOfNames(name, id) : DISP_E_UNKNOWNNAME;
    }
    const TypeInfo* GetTypeInfo() const override;
    HRESULT GetClassID(CLSID* out) const override { return m_target ? m_target->GetClassID(out) : E_NOTIMPL; }

private:
    IDispatch* m_target;
};

// One object the program can name. Entry 0 of the list is the component itself under "This"; the
// others come from FillNaibList. sScriptName is the name registered with the engine, sTextName the
// form kept in the stored program, and pDispatch holds a reference until the list is cleared.
struct ScriptNeighbour {
    HWND hWnd = 0;
    QString sScriptName;
    QString sTextName;
    ComPtr<IDispatch> pDispatch;
};

struct ScriptCall {
    // Tells RunQueue whether the front of the queue is still the call it ran. Say call 7 shows a
    // message box and the run is restarted meanwhile: the queue is cleared and Initialization
    // enters as 8. When 7 returns, 8 is not equal to 7, so Initialization stays queued and runs
    // next.
    std::uint64_t serial = 0;
    QString sFunction;
    std::vector<Variant> args;   // the last one holds the element array of a NeighborCallArr call
};

// Arriving values go through QueueCall into m_lstCalls, a posted message starts RunQueue, and that
// loads the program if needed and runs the calls in order. Three flags steer this:
// m_bProgramLoaded false forces a fresh load, m_bErrorStop refuses calls until the next run start,
// and m_bInQueue keeps the loop from being entered twice.
class CKuvScriptCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvScriptCtrl();
    ~CKuvScriptCtrl() override;

    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    void DrawInBuffer(Address) override {}

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // ---- dispatch members ----
    std::int32_t FillNaibList(std::int32_t naibHWND, const QString& name, IDispatch* naibDisp);
    QString GetScriptText() const { return m_sScriptText; }
    void SetScriptText(const QString& text);
    std::int32_t ScriptSleep(std::int32_t time);
    void RefreshNeighbor(const QString&, const QString&, double, std::int32_t) {}
    std::int32_t GetHandle() { return std::int32_t(hwnd()); }
    float mLtoF(std::int32_t val, std::int32_t) { return float(val); }
    void PutValueToArray(float value, std::int32_t index);
    std::int32_t mFtoL(float val) { return x86Trunc(double(val)); }
    void Send(const QString& helpString, const Variant& parametr, std::int32_t parametrType);
    // Takes the same path as an arriving value: while the component runs, NeighborCall is queued
    // with type 0, an empty help string and 0.0. Called from the program, it returns first, and
    // the queued call runs after the current one has ended.
    void defNaibCall() { RefreshData(0, 0, QString(), 0, 0); }
    void ShellExecute(const QString& progName, const QString& param);
    void ShellKill(const QString& progName);
    void ShowConsole() { fireEvent(EVENT_KUV_SHOW_CONSOLE); }
    void HideConsole() { fireEvent(EVENT_KUV_HIDE_CONSOLE); }
    void PrintConsole(const QString& text) { fireEvent(EVENT_KUV_PRINT_CONSOLE, text); }
    void SendArray(const QString& helpString, std::int32_t uBound);
    void SendDouble(const QString& helpString, double parameter, std::int32_t parameterType);
    ComPtr<IDispatch> component(const QString& name);
    void DebugOut(const QString& text) { qDebug("%s", qUtf8Printable(text)); }
    void PutLongValueToArray(std::int32_t value, std::int32_t index);
    QString ScriptTranslate(const QString& text) { return TranslateKeepBlanks(QString(), text); }
    void ScriptSendFloat(const QString& helpString, float value);
    void ScriptSendText(const QString& helpString, const QString& text);
    // Declared by the type library without behaviour: a call is a run-time error.
    std::int32_t scriptReady(std::int32_t) { throw DispatchException(QStringLiteral("scriptReady"), E_NOTIMPL); }
    void UnitSetParamString(std::int32_t, const QString&) {
        throw DispatchException(QStringLiteral("UnitSetParamString"), E_NOTIMPL);
    }
    std::int32_t GetHandleNeighbor(const QString&) {
        throw DispatchException(QStringLiteral("GetHandleNeighbor"), E_NOTIMPL);
    }

private:
    void ResetNeighbours();
    QString TextForEngine() const;
    QString TextForStorage(const QString& text) const;
    void QueueCall(const QString& function, std::vector<Variant> args);
    void RunQueue();
    bool LoadProgram();
    void OnScriptError(HRESULT hr);
    QString LogSource() const;
    void OpenEditor(bool forError);
    void PrepareEditor();

    // Held with the neighbours' text names. The setter and loading convert to this form, and
    // LoadProgram converts a copy to the engine's names, so the member itself must not receive
    // engine text.
    QString m_sScriptText = defaultScriptProgram();
    QString m_sDirScada;
    // Has entry 0 from construction until OnClose clears the list; OnCreateComponent relies on
    // that when it calls front().
    std::vector<ScriptNeighbour> m_aNeighbours;
    // Guarded by m_csCalls. The front element is the call being run and leaves the queue after it
    // has succeeded.
    std::deque<ScriptCall> m_lstCalls;
    std::uint64_t m_nextSerial = 1;
    std::unique_ptr<script::CScriptControl> m_pScript;
    ComPtr<ScriptSelf> m_self;
    QString m_sLoadedText;
    // Cleared at the run start, after the user's own visit to the editor and at closing. The next
    // call in RunQueue then loads the program before it runs.
    bool m_bProgramLoaded = false;
    bool m_bEditorOpen = false;
    // Set once by OnClose and not taken back. From then on no editor opens, script errors are
    // ignored and RunQueue takes no reference on the component.
    bool m_bClosing = false;
    // Set for the onClose call at closing: a program that has to be loaded then gets no objects,
    // because the other components may be going away too.
    bool m_bNoObjects = false;
    bool m_bErrorStop = false;
    bool m_bInQueue = false;        // the queue loop runs (a nested delivery leaves the calls to it)
    // Cells are floats, but PutLongValueToArray stores an integer's bits in them. It may be null,
    // and the methods that use it check for that.
    float* m_pArray = nullptr;
    std::int32_t m_nArrayIndex = -1;
    const float* m_pInArray = nullptr;   // the last array on contact 1 (valid during its call only)
    std::int32_t m_nInCount = 0;
    // Recursive because the RefreshData methods hold it while they call QueueCall, which locks it
    // again.
    std::recursive_mutex m_csCalls;
    // The last program started by ShellExecute. One is tracked at a time, since a new start ends
    // the earlier one.
    ChildProcess m_piProcess;
    // Lives as long as the component, so an error row set while the window is closed is still
    // there when the editor opens later.
    CProgDialog m_dlgProgram;
};

// Reads the static table rather than the target, so type information is available after detach as
// well. It stands here because it needs the complete component class.
const TypeInfo* ScriptSelf::GetTypeInfo() const { return &CKuvScriptCtrl::staticDispatchTable().typeInfo(); }

const DispatchTable& CKuvScriptCtrl::staticDispatchTable() {
    using C = CKuvScriptCtrl;
    // Built once, on first use, on top of the base's table. A program reaches a member by the name
    // given here, which can differ from the method's: ScriptSleep is "Sleep", ScriptTranslate is
    // "Translate", ScriptSendFloat is "SendFloat" and ScriptSendText is "SendText". Renaming a
    // method is harmless, but changing its name here breaks stored programs that call it.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvScript"), {
        method<&C::FillNaibList>(1, "FillNaibList")
            .params({"naibHWND", "name", "naibDisp"})
            .help(QStringLiteral("Заполняет список компонентов проекта")),
        property<&C::GetScriptText, &C::SetScriptText>(2, "ScriptText")
            .help(QStringLiteral("Установка и чтение ScriptText Сценарий действий (любой текст)"))
            .persist(QStringLiteral("Текст программы"), Variant(defaultScriptProgram())),
        method<&C::RefreshData>(DISPID_KUV_REFRESHDATA, "RefreshData")
            .params({"sourceWHND", "pinNum", "helpString", "parametr", "parametrType"})
            .help(QStringLiteral("Обновляет данные (описание  находится в Примере компонента Рисунок из меню Индикация)")),
        method<&C::scriptReady>(500, "scriptReady")
            .params({"isReady"})
            .help(QStringLiteral("Функция проверки готовности компонента Скрипт к работе")),
        method<&C::ScriptSleep>(505, "Sleep").params({"time"}).help(QStringLiteral("Задержка (время в мС)")),
        method<&C::UnitSetParamString>(506, "UnitSetParamString")
            .params({"param", "str"})
            .help(QStringLiteral("Послать команду SetParam Юниту")),
        method<&C::RefreshNeighbor>(507, "RefreshNeighbor")
            .params({"NeighborName", "helpString", "parametr", "parametrType"})
            .help(QStringLiteral("Подать команду на обновление соседнему компоненту (Имя соседнего компонента, "
                                 "Строка подсказки, Параметр, Тип параметра)")),
        method<&C::GetHandle>(508, "GetHandle").help(QStringLiteral("Запросить хэндл своего окна")),
        method<&C::GetHandleNeighbor>(510, "GetHandleNeighbor")
            .params({"NeighborName"})
            .help(QStringLiteral("Запросить хэндл окна соседнего компонента (Имя компонента)")),
        method<&C::mLtoF>(511, "mLtoF")
            .params({"val", "accuracy"})
            .help(QStringLiteral("Конвертирует формат данных из FLOAT в LONG")),
        method<&C::PutValueToArray>(512, "PutValueToArray")
            .params({"value", "index"})
            .help(QStringLiteral("Добавляет значение в массив, который потом можно послать на другие компоненты "
                                 "функцией SendArray")),
        method<&C::mFtoL>(513, "mFtoL").params({"val"}).help(QStringLiteral("Конвертирует формат данных из LONG во FLOAT")),
        method<&C::Send>(514, "Send")
            .params({"helpString", "parametr", "parametrType"})
            .help(QStringLiteral("Посылает сообщение компоненту подключенному по соединительной линии")),
        method<&C::defNaibCall>(515, "defNaibCall").help(QStringLiteral("Вызывает функцию прихода данных скрипта")),
        method<&C::ShellExecute>(516, "ShellExecute")
            .params({"progName", "param"})
            .help(QStringLiteral("Запускает программу по имени")),
        method<&C::ShellKill>(517, "ShellKill").params({"progName"}).help(QStringLiteral("Останавливает программу по имени")),
        method<&C::ShowConsole>(518, "ShowConsole").help(QStringLiteral("Выводит результаты на консоль")),
        method<&C::HideConsole>(519, "HideConsole").help(QStringLiteral("Скрывает консоль")),
        method<&C::PrintConsole>(520, "PrintConsole").params({"string"}).help(QStringLiteral("Печатает результаты с консоли")),
        method<&C::SendArray>(521, "SendArray")
            .params({"helpString", "uBound"})
            .help(QStringLiteral("Посылает массив на компонент, который подключен к соединительной линии. Массив "
                                 "необходимо предварительно заполнить с помощью функции PutValueToArray")),
        method<&C::SendDouble>(522, "SendDouble")
            .params({"helpString", "parameter", "parameterType"})
            .help(QStringLiteral("Поддерка передачи данных на ножки типа Double")),
        method<&C::component>(523, "component").params({"name"}).help(QStringLiteral("Обращение к компоненту по имени")),
        method<&C::DebugOut>(524, "DebugOut").params({"debugString"}).help(QStringLiteral("Вывод дебажной строки")),
        method<&C::PutLongValueToArray>(525, "PutLongValueToArray")
            .params({"value", "index"})
            .help(QStringLiteral("Добавляет значение в массив, который потом можно послать на другие компоненты "
                                 "функцией SendArray")),
        method<&C::ScriptTranslate>(526, "Translate")
            .params({"text"})
            .help(QStringLiteral("Переводит текстовую строку на другой язык")),
        method<&C::ScriptSendFloat>(527, "SendFloat")
            .params({"helpString", "value"})
            .help(QStringLiteral("Передача числа с плавающей точкой с выходной ножки")),
        method<&C::ScriptSendText>(528, "SendText")
            .params({"helpString", "string"})
            .help(QStringLiteral("Передача строки с выходной ножки")),
    }, {
        event(109, "GetKuvIDispatch", {VT_I4, VT_DISPATCH}),
    });
    return t;
}

CKuvScriptCtrl::CKuvScriptCtrl() : m_pScript(std::make_unique<script::CScriptControl>()) {
    m_pScript->putLanguage(QStringLiteral("VBScript"));
    // Must exist before ResetNeighbours, which puts it into entry 0.
    m_self = makeObject<ScriptSelf>(static_cast<IDispatch*>(this));
    ResetNeighbours();
}

CKuvScriptCtrl::~CKuvScriptCtrl() {
    // Comes before the engine is destroyed, so nothing the engine does while it ends can call into
    // a half-destroyed component.
    if (m_self) m_self->detach();
    m_pScript.reset();   // the engine's references on the objects go with it
    m_aNeighbours.clear();
}

int CKuvScriptCtrl::OnCreateComponent() {
    SetConnectToServer();
    m_bScriptNaming = true;
    const QString title = QStringLiteral("Программируемый компонент");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact numbers are fixed points for the rest of the class: RefreshData2 and
    // RefreshDataU accept arrays and texts on contact 1, and the send methods go out through
    // contact 2.
    AddContact(1, QStringLiteral("Возд-е"), QStringLiteral("Условные воздействия"), 0.0f, 0.5f, CONTACT_INPUT, IN_ALL,
               VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Связи"), QStringLiteral("Визуализация связей скрипта с другими компонентами"), 1.0f,
               0.5f, CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    // The constructor filled entry 0 before the window was created, so the handle is supplied now.
    m_aNeighbours.front().hWnd = hwnd();
    m_sDirScada = Settings::instance().readString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("DirScada"));
    // A path of 259 characters is kept; one of 260 is dropped whole rather than cut, since a
    // shortened path would name another place.
    if (m_sDirScada.size() > 259) m_sDirScada.clear();
    // The host's buffer, or (where the view lends none) the base's private one.
    m_pArray = AllocSharedBuffer(&m_nArrayIndex);
    m_pScript->SetOwner(hwnd());
    return 0;
}

// ---- persistence and names ------------------------------------------------------------------------

void CKuvScriptCtrl::SetScriptText(const QString& text) {
    // The host restores the program through this setter: older signatures and the
    // engine's names of the neighbours are taken back here as well.
    m_sScriptText = TextForStorage(replaceOldSignatures(text));
    // A program already in the engine goes on unchanged. The new text takes effect at the next
    // LoadProgram, for example at the next run start.
    SetModifiedFlag();
}

void CKuvScriptCtrl::ExchangeOwnProperties(PropExchange& px) {
    ExchangeTableProperties(px);
    m_sScriptText = replaceOldSignatures(m_sScriptText);
    // Needed after loading alone: on saving, the member already has the storage form.
    if (px.isLoading()) m_sScriptText = TextForStorage(m_sScriptText);
}

// Starts at entry 1 because "This" has the same name in both forms. If a neighbour has the text
// name "насос_1" and the script name "nasos_1", " насос_1.Value" becomes " nasos_1.Value". Line
// breaks are not touched, so an error's line number fits the stored text too.
QString CKuvScriptCtrl::TextForEngine() const {
    QString text = m_sScriptText;
    for (std::size_t i = 1; i < m_aNeighbours.size(); ++i)
        text = rewriteReferences(std::move(text), m_aNeighbours[i].sTextName, m_aNeighbours[i].sScriptName);
    return text;
}

// The reverse of TextForEngine, and just as dependent on the list: names of components that are
// not in it stay as they are. With "This" alone in the list the text comes back unchanged.
QString CKuvScriptCtrl::TextForStorage(const QString& text) const {
    QString out = text;
    for (std::size_t i = 1; i < m_aNeighbours.size(); ++i)
        out = rewriteReferences(std::move(out), m_aNeighbours[i].sScriptName, m_aNeighbours[i].sTextName);
    return out;
}

void CKuvScriptCtrl::ResetNeighbours() {
    m_aNeighbours.clear();
    ScriptNeighbour self;
    self.hWnd = hwnd();
    self.sScriptName = self.sTextName = QStringLiteral("This");
    // The forwarder and not the component: a counted reference on the component in its own list
    // would keep it alive for good.
    self.pDispatch = m_self;
    m_aNeighbours.push_back(std::move(self));
}

std::int32_t CKuvScriptCtrl::FillNaibList(std::int32_t naibHWND, const QString& name, IDispatch* naibDisp) {
    // A zero handle with an empty name starts a new list; the calls after it add one component
    // each. The result is 0 on every path, so a caller cannot tell a rejected entry from an added
    // one.
    if (naibHWND == 0 && name.isEmpty()) {
        ResetNeighbours();
        return 0;
    }
    // The component's own window is left out because it is already listed as "This".
    if (HWND(naibHWND) == hwnd() || !naibDisp) return 0;
    ScriptNeighbour n;
    n.hWnd = HWND(naibHWND);
    n.sScriptName = Transliterate(name);
    if (n.sScriptName.isEmpty()) return 0;
    // Names in the engine must differ. When two captions give the same script name, the first one
    // keeps it and the later component is not added; a caption that gives "This" is refused the
    // same way.
    for (const ScriptNeighbour& e : m_aNeighbours)
        if (e.sScriptName == n.sScriptName) return 0;
    // Blanks become underscores, so that the name is one word in front of the dot: "a b" turns
    // into "a_b".
    n.sTextName = MakeLowerCyrillic(name).replace(QLatin1Char(' '), QLatin1Char('_'));
    n.pDispatch = naibDisp;
    // The engine learns of the entry at the next LoadProgram, as adding it here does not force a
    // reload.
    m_aNeighbours.push_back(std::move(n));
    return 0;
}

ComPtr<IDispatch> CKuvScriptCtrl::component(const QString& name) {
    // The argument is converted like the captions in FillNaibList, so the program may pass the
    // caption as written. An unknown name gives a null object.
    const QString wanted = Transliterate(name);
    for (const ScriptNeighbour& e : m_aNeighbours)
        if (e.sScriptName == wanted) return e.pDispatch;
    return nullptr;
}

// ---- the call queue -----------------------------------------------------------------------------------

void CKuvScriptCtrl::QueueCall(const QString& function, std::vector<Variant> args) {
    bool runNow = false, post = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_csCalls);
        // After an error, calls are dropped rather than kept, so the next run does not begin with
        // stale values.
        if (m_bErrorStop) return;
        // One message empties the whole queue, so just the first entry posts one. While a call
        // runs it still sits at the front; three values arriving then post nothing and are taken
        // by the running loop.
        const bool wasEmpty = m_lstCalls.empty();
        m_lstCalls.push_back(ScriptCall{m_nextSerial++, function, std::move(args)});
        // Initialization runs before QueueCall returns, unless a call is already running; in that
        // case the outer loop takes it.
        if (function == initializationName()) runNow = true;
        else post = wasEmpty;
    }
    // Outside the lock, so that other threads can queue values while the program runs.
    if (runNow) RunQueue();
    else if (post) PostMessage(hwnd(), WM_KUV_SCRIPT_CALL, 0, 0);
}

void CKuvScriptCtrl::RunQueue() {
    // A delivery from a modal loop inside a call (a message box, the editor): the
    // loop below takes the calls once that call has returned.
    if (m_bInQueue) return;
    // The component may be closed from a modal loop inside a call: it lives until the loop ends
    // (no reference is taken while it closes: its last one may be gone already).
    const ComPtr<CKuvScriptCtrl> keep(m_bClosing ? nullptr : this);
    m_bInQueue = true;
    for (;;) {
        ScriptCall call;
        {
            std::lock_guard<std::recursive_mutex> lock(m_csCalls);
            if (m_lstCalls.empty() || m_bErrorStop) break;
            // Copied and left at the front: the queue stays non-empty during the run, which tells
            // QueueCall that no message is needed. The lock ends here, before the engine is
            // entered.
            call = m_lstCalls.front();
        }
        // The program is loaded when the first call needs it, not when its text changes.
        if (!m_bProgramLoaded && !LoadProgram()) break;
        Variant result;
        m_pScript->SetLogSource(LogSource());
        const HRESULT hr = m_pScript->Run(call.sFunction, std::span<const Variant>(call.args), &result);
        if (FAILED(hr)) {
            OnScriptError(hr);
            // The failed call stays in the queue. Nothing runs it again, because m_bErrorStop
            // blocks the loop until the run start clears both.
            break;
        }
        std::lock_guard<std::recursive_mutex> lock(m_csCalls);
        // The run start may have emptied the queue meanwhile.
        if (!m_lstCalls.empty() && m_lstCalls.front().serial == call.serial) m_lstCalls.pop_front();
    }
    m_bInQueue = false;
}

bool CKuvScriptCtrl::LoadProgram() {
    const QString language = QStringLiteral("VBScript");
    m_pScript->putLanguage(language);
    // Drops the code and objects of the previous load, so both are added again below.
    m_pScript->Reset();
    m_pScript->putLanguage(language);
    // Set before the code is added, since AddCode runs the program's global statements. If a run
    // start arrives from a modal loop there, it clears the flag, and setting it afterwards would
    // hide that a new load is due.
    m_bProgramLoaded = true;
    // Objects go in before the text because global statements may use them already. The false
    // argument keeps their members out of the global names: a program writes This.Send, not Send
    // alone.
    if (!m_bNoObjects)
        for (const ScriptNeighbour& e : m_aNeighbours)
            if (e.pDispatch && !e.sScriptName.isEmpty()) m_pScript->AddObject(e.sScriptName, e.pDispatch.get(), false);
    m_sLoadedText = TextForEngine();
    m_pScript->SetLogSource(LogSource());
    const HRESULT hr = m_pScript->AddCode(m_sLoadedText);
    if (FAILED(hr)) {
        OnScriptError(hr);
        return false;
    }
    return true;
}

// The control logs each error once, under the component's name.
QString CKuvScriptCtrl::LogSource() const {
    return m_sCaption.isEmpty() ? QStringLiteral("KuvScript") : QStringLiteral("KuvScript ") + m_sCaption;
}

void CKuvScriptCtrl::OnScriptError(HRESULT hr) {
    if (m_bClosing) return;
    const script::ScriptError& e = m_pScript->Error();
    const std::int32_t line = e.line;
    // The code is cast to unsigned and padded to eight hex digits, so a type mismatch shows as
    // 80020005. The three texts are put in by one arg call, so a "%1" inside the description is
    // left as it is.
    const QString text = QStringLiteral("\tError (%1)\t%2\t Строка %3")
                             .arg(QStringLiteral("%1").arg(std::uint32_t(hr), 8, 16, QLatin1Char('0')), e.description,
                                  QString::number(line));
    {
        // Nothing more is queued in this run, also while the editor is shown.
        std::lock_guard<std::recursive_mutex> lock(m_csCalls);
        m_bErrorStop = true;
    }
    m_dlgProgram.SetError(line, text);
    // An open editor is told by message to show the error, as a second window cannot be opened
    // over it.
    if (m_dlgProgram.IsOpen()) PostMessage(m_dlgProgram.GetSafeHwnd(), WM_KUV_SCRIPT_ERROR, 1, 1);
    // Stopped by the user (a stop key, a close, a termination): the editor would hold that up;
    // it shows the error row when it is opened.
    else if (!m_pScript->StoppedOnRequest()) OpenEditor(true);
}

// ---- the editor -------------------------------------------------------------------------------------

void CKuvScriptCtrl::PrepareEditor() {
    m_dlgProgram.m_sText = m_sScriptText;
    std::vector<ScriptEditorObject> objects;
    for (const ScriptNeighbour& e : m_aNeighbours)
        objects.push_back(ScriptEditorObject{e.hWnd, e.sScriptName, e.sTextName, e.pDispatch.get()});
    // The editor gets both names of each object, since the text it edits uses the text names while
    // the engine knows the script names.
    m_dlgProgram.SetObjects(std::move(objects));
    std::vector<QString> channels;
    for (const ChannelRequest& c : channelSetup().appliedChannels) channels.push_back(c.name);
    m_dlgProgram.SetChannels(std::move(channels));
    m_dlgProgram.SetDirScada(m_sDirScada);
}

void CKuvScriptCtrl::OpenEditor(bool forError) {
    // The editor is modal and runs a message loop, so a right click or another error can arrive
    // here again while it is shown.
    if (m_bEditorOpen || m_dlgProgram.IsOpen() || m_bClosing) return;
    const ComPtr<CKuvScriptCtrl> keep(this);   // closed while the editor is shown: lives until it returns
    PrepareEditor();
    if (!forError) m_dlgProgram.m_sCaption = m_sCaption;
    m_bEditorOpen = true;
    const int answer = m_dlgProgram.DoModal(hwnd());
    m_bEditorOpen = false;
    // Cancelled or unchanged text leaves the component unmodified.
    if (answer == IDOK && m_dlgProgram.m_sText != m_sScriptText) {
        m_sScriptText = m_dlgProgram.m_sText;
        SetModifiedFlag();
    }
    // After the user's own visit the program is loaded again at the next call, even if the dialog
    // was cancelled, and the error row is cleared. After an error neither is needed: calls are
    // stopped, and the run start forces the load.
    if (!forError) {
        m_bProgramLoaded = false;
        m_dlgProgram.m_bError = false;
    }
}

// ---- messages ---------------------------------------------------------------------------------------

LRESULT CKuvScriptCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SCRIPT_CALL:
        RunQueue();
        return 0;
    case WM_KUV_SHOW_SETTINGS:
        OpenEditor(false);
        return 0;
    // Unlike the settings message, the click also goes on to the base class.
    case WM_RBUTTONUP:
        OpenEditor(false);
        break;
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvScriptCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    // Initialization and onClose both take one argument, which is 0 here.
    std::vector<Variant> args{Variant(std::int32_t(0))};
    if (w) {
        {
            // The three changes are made under one lock, so a value arriving on another thread
            // cannot get in between the new flags and the old queue. This is the one place that
            // lifts the error stop.
            std::lock_guard<std::recursive_mutex> lock(m_csCalls);
            m_bProgramLoaded = false;
            m_bErrorStop = false;
            m_lstCalls.clear();
        }
        // Loaded with the list the host gave just before; runs inside the host's message.
        QueueCall(initializationName(), std::move(args));
    } else {
        // Queued behind the values still waiting, so they are handled before the program's
        // onClose. After a script error it is dropped like any other call.
        QueueCall(QStringLiteral("onClose"), std::move(args));
    }
    return r;
}

void CKuvScriptCtrl::OnClose() {
    m_bClosing = true;
    if (m_bInQueue) {
        // Closed from inside a call (a modal loop): that run ends at its next statement.
        m_pScript->Interrupt();
    } else if (m_sScriptText.contains(QLatin1String("onClose"))) {
        // RefreshData and its variants test this flag, so values that arrive during onClose are no
        // longer queued.
        m_bRunning = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_csCalls);
            m_bNoObjects = true;
            m_lstCalls.clear();
        }
        // The window goes now, so the call runs here rather than on a posted message.
        std::vector<Variant> args{Variant(std::int32_t(0))};
        bool queued = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_csCalls);
            if (!m_bErrorStop) {
                m_lstCalls.push_back(ScriptCall{m_nextSerial++, QStringLiteral("onClose"), std::move(args)});
                queued = true;
            }
        }
        // Called without the lock held, as the program may run for some time.
        if (queued) RunQueue();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_csCalls);
        m_lstCalls.clear();
    }
    // The engine and the list drop their references on the other components (an
    // interrupted run lets go of them when the component goes).
    if (!m_bInQueue) m_pScript->Reset();
    m_bProgramLoaded = false;
    // An interrupted run may still use "This" before it ends; from here on it gets E_UNEXPECTED.
    if (m_self) m_self->detach();
    m_aNeighbours.clear();
    // Released without a kill, so a program started by ShellExecute is not ended by closing the
    // component. ShellKill does end it.
    if (m_piProcess.valid()) m_piProcess.release();
    CKuvBasicOle::OnClose();
}

// ---- values arriving ---------------------------------------------------------------------------------

std::int32_t CKuvScriptCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    if (m_bRunning) {
        std::lock_guard<std::recursive_mutex> lock(m_csCalls);
        // For the float types the integer carries the bits of a float: 0x3F800000 is 1.0. Other
        // types carry a plain number, so 5 becomes 5.0; beyond 16777216 a float can no longer hold
        // each integer exactly.
        const bool bits = parametrType == VT_KUV_FLOAT || parametrType == VT_KUV_FLOAT_BAD ||
                          parametrType == VT_KUV_FLOAT_UNCERTAIN;
        const float value = bits ? bitsFloat(parametr) : float(parametr);
        QueueCall(QStringLiteral("NeighborCall"), {Variant(parametrType), Variant(helpString), Variant(value)});
    }
    // The base gets the value whether or not the component runs.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvScriptCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString, Address data,
                                          std::int32_t count, std::int32_t kind) {
    if (pinNum != 1) return 0;
    // A count of -5 becomes 0 and 600000 becomes 500000.
    const std::int32_t n = std::clamp(count, 0, kArraySize);
    m_pInArray = data.as<const float>();
    m_nInCount = n;
    // An array of no elements is still delivered, even without a data address; elements without an
    // address are not.
    if (!m_bRunning || kind != ARRAY_FLOAT || (n > 0 && !data)) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_csCalls);
    // The values are copied because the source is valid during this call only, while
    // NeighborCallArr runs later. The elements are Variants, the kind of array VBScript can index.
    // Three values give the indexes 0 to 2, with 3 as the call's first argument.
    SafeArray elements(VT_VARIANT, std::uint32_t(n), 0);
    const float* src = data.as<const float>();
    for (std::int32_t i = 0; i < n; ++i) elements.variants()[i] = Variant(src[i]);
    QueueCall(QStringLiteral("NeighborCallArr"), {Variant(n), Variant(helpString), Variant(std::move(elements))});
    return 0;
}

std::int32_t CKuvScriptCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          double value, std::int32_t type) {
    if (m_bRunning) {
        std::lock_guard<std::recursive_mutex> lock(m_csCalls);
        // The program gets the full double; the base call below passes on a value cut to an
        // integer.
        QueueCall(QStringLiteral("NeighborCall"), {Variant(type), Variant(helpString), Variant(value)});
    }
    // Names the base class on purpose: the override would queue a second NeighborCall for the same
    // value.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, x86Trunc(value), type);
}

std::int32_t CKuvScriptCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    const QString* text = r ? r->textPointer() : nullptr;
    // Text is passed to the program from contact 1 alone. A null record or one without text goes
    // to the base and makes no call.
    if (m_bRunning && pinNum == 1 && text) {
        std::lock_guard<std::recursive_mutex> lock(m_csCalls);
        QueueCall(QStringLiteral("NeighborCall"), {Variant(std::int32_t(VT_KUV_TEXT)), Variant(helpString), Variant(*text)});
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// ---- sending ---------------------------------------------------------------------------------------------

void CKuvScriptCtrl::ScriptSendFloat(const QString& helpString, float value) {
    // The counterpart of the float case in RefreshData: the bits travel in an integer, so 1.0 is
    // sent as 0x3F800000.
    SendRefreshData(2, helpString, floatBits(value), VT_KUV_FLOAT);
}

void CKuvScriptCtrl::ScriptSendText(const QString& helpString, const QString& text) {
    // The record and its text stay valid until every partner has returned.
    const QString keep = text;
    const ValueRecord rec = ValueRecord::text(&keep);
    SendRefreshDataU(2, helpString, &rec);
}

void CKuvScriptCtrl::SendDouble(const QString& helpString, double parameter, std::int32_t parameterType) {
    // Types outside the double range are ignored without an error, so the program does not notice
    // that nothing was sent.
    if (parameterType < VT_KUV_DOUBLE || parameterType > VT_KUV_DOUBLE_UNCERTAIN) return;
    SendRefreshData5(2, helpString, parameterType, parameter);
}

void CKuvScriptCtrl::SendArray(const QString& helpString, std::int32_t uBound) {
    if (!m_pArray) return;
    // uBound is used as the number of elements: 3 sends the cells 0 to 2, and a negative value
    // counts as 0.
    SendRefreshData2(2, helpString, m_pArray, std::clamp(uBound, 0, kArraySize));
}

void CKuvScriptCtrl::PutValueToArray(float value, std::int32_t index) {
    // An index outside the buffer lands on its nearest end: -1 writes cell 0, and 500000 writes
    // cell 499999.
    if (m_pArray) m_pArray[std::clamp(index, 0, kArraySize - 1)] = value;
}

void CKuvScriptCtrl::PutLongValueToArray(std::int32_t value, std::int32_t index) {
    // Copies the bits instead of converting, so the receiver has to read this cell as an integer.
    if (m_pArray) std::memcpy(&m_pArray[std::clamp(index, 0, kArraySize - 1)], &value, sizeof value);
}

void CKuvScriptCtrl::Send(const QString& helpString, const Variant& parametr, std::int32_t parametrType) {
    // VBScript can pass a variable by reference; the conversion below needs the value itself.
    const Variant value = parametr.isByRef() ? parametr.deref() : parametr;
    // Converts before anything is sent. With a float type the text "12" goes out as 12.0, while
    // "abc" raises "Type mismatch" as a run-time error in the program and sends nothing.
    auto convert = [&](VARTYPE vt) {
        Variant out;
        const HRESULT hr = VariantChangeType(&out, value, 0, vt);
        if (FAILED(hr)) throw DispatchException(QStringLiteral("Type mismatch"), hr);
        return out;
    };
    switch (parametrType) {
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN:
        ScriptSendFloat(helpString, convert(VT_R4).r4());
        break;
    case VT_KUV_TEXT:
        ScriptSendText(helpString, convert(VT_BSTR).toString());
        break;
    case VT_KUV_DOUBLE:
    case VT_KUV_DOUBLE_BAD:
    case VT_KUV_DOUBLE_UNCERTAIN:
        SendDouble(helpString, convert(VT_R8).r8(), parametrType);
        break;
    default:
        // Any other type is sent as an integer, with its type number passed on unchanged.
        SendRefreshData(2, helpString, convert(VT_I4).i4(), parametrType);
        break;
    }
}

// ---- programs ----------------------------------------------------------------------------------------------

void CKuvScriptCtrl::ShellExecute(const QString& progName, const QString& param) {
    // Ends the earlier program first, even if the new line is then refused or fails to start.
    // ShellKill does not look at its argument.
    ShellKill(QString());
    // The quotes keep a program path with blanks together as one argument.
    const QString line = QStringLiteral("\"%1\" %2").arg(progName, param);
    if (line.size() > kMaxCommandLine) return;
    // Never through a shell: the line is split into the program and its arguments.
    const QStringList argv = splitCommandLine(line, progName);
    if (argv.isEmpty() || argv.front().isEmpty()) return;
    QString error;
    ChildProcess child = ChildProcess::start(toPosix(argv.front()), argv, QString(), &error);
    // A failed start is logged, and the program goes on without an error.
    if (!child.valid()) {
        qWarning("KuvScript %s: \"%s\" not started: %s", qUtf8Printable(m_sCaption), qUtf8Printable(progName),
                 qUtf8Printable(error));
        return;
    }
    m_piProcess = std::move(child);
}

// The name is ignored: what ends is the last program started here, and without one the call does
// nothing.
void CKuvScriptCtrl::ShellKill(const QString&) {
    if (!m_piProcess.valid()) return;
    m_piProcess.kill();
    m_piProcess.release();   // the reaper takes it when it has ended
}

std::int32_t CKuvScriptCtrl::ScriptSleep(std::int32_t time) {
    // In slices: a stop request or the time-out ends the wait and the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(time, 0));
    while (std::chrono::steady_clock::now() < end && !m_pScript->StopDue())
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    return 0;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built at the first request and shared from then on. The class id and "Kuv.Script.1" identify
    // the component to its containers, so changing them would cut off projects that refer to it.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<::kuv::CKuvScriptCtrl>(
            "{7FE03C3B-B79E-4A30-9740-3EBB0280C931}", QStringLiteral("Kuv.Script.1"),
            QStringLiteral("Программируемый компонент"), 1, 0, QStringLiteral("KuvScript"));
        cls.miscStatus = 0x30191;
        ::kuv::ModuleDefinition d =
            ::kuv::componentModule(QStringLiteral("KuvScript"), "{86796A78-8667-4BDF-98FA-5DA4CF5E4434}", std::move(cls));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
