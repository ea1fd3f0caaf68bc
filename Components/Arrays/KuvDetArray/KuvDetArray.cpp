// Детерминированный массив: on a pulse, a fixed pair of arrays, Y on contact 2
// and X on contact 3, from a table of its settings, from a file, or from a formula
// over evenly spaced X (a second-degree polynomial, an exponent or a
// fractional-octave series). Contact 4 is 1 while a file is being read.
#include "DetFileReader.h"
#include "DetSettings.h"
#include "DetTable.h"

#include <ArrayBlocks.h>
#include <ComponentModule.h>
#include <ResolveFileName.h>

#include <KuvFile.h>

#include <kuv/eventlog.h>
#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv {

using namespace detarray;

namespace {

// The values are stored with the component's properties and double as positions in the choice list
// kSourceHelp, so a new source goes at the end of both; renumbering would change the meaning of
// saved settings.
enum Source : std::int32_t {
    SOURCE_TABLE = 0, SOURCE_FILE = 1, SOURCE_POLYNOMIAL = 2, SOURCE_EXPONENT = 3, SOURCE_OCTAVE = 4,
    SOURCE_HALF_OCTAVE = 5, SOURCE_THIRD_OCTAVE = 6, SOURCE_SIXTH_OCTAVE = 7, SOURCE_TWELFTH_OCTAVE = 8,
};
// Messages to the own window: send the arrays read, parse the text read.
constexpr UINT WM_KUV_DET_SEND = WM_USER + 1;
constexpr UINT WM_KUV_DET_PARSE = WM_USER + 2;
constexpr DWORD kEventFileNotRead = 1;
// The caption stands before the colon and the items after it, in the order of Source: the fourth
// item, "Экспонента", has index 3, which is SOURCE_EXPONENT.
const char* kSourceHelp =
    "Источник детерминированного массива:Таблица;Файл;Полином;Экспонента;Октавный ряд;Полуоктавный ряд;"
    "Третьоктавный ряд;Шестьоктавный ряд;Двенадцатьоктавный ряд;";

// Brings a count from settings, storage or a caller into 0 .. KUV_MAX_ARRAY before it drives a
// loop over the result buffers: -5 becomes 0.
std::int32_t boundedCount(std::int32_t n) { return std::clamp(n, 0, KUV_MAX_ARRAY); }

// Y of a formula source at x, in the precision each formula is computed in.
float formulaValue(std::int32_t source, float x, float a, float b, float c, float k) {
    // The series take x as a band number and give its frequency as a power of ten: for x = 10 the
    // octave series has e = 3 and gives 1000, the third-octave one has 10 / 10 = 1 and gives 10.
    // Exponents are worked out in float and widened just for pow and exp, so moving the whole
    // expression to double would change the last digits of the output. An unknown source gives 0.
    switch (source) {
    case SOURCE_POLYNOMIAL: return a * x * x + b * x + c;
    case SOURCE_EXPONENT: return float(std::exp(double(k * x)));
    case SOURCE_OCTAVE: { const float e = x * 3.0f / 10.0f; return float(std::pow(10.0, double(e))); }
    case SOURCE_HALF_OCTAVE: { const float e = x * 3.0f / 20.0f; return float(std::pow(10.0, double(e))); }
    case SOURCE_THIRD_OCTAVE: return float(std::pow(10.0, double(x / 10.0f)));
    case SOURCE_SIXTH_OCTAVE: return float(std::pow(10.0, double(x / 20.0f)));
    case SOURCE_TWELFTH_OCTAVE: return float(std::pow(10.0, double(x / 40.0f)));
    default: return 0.0f;
    }
}

} // namespace

// A pulse on contact 1 reaches Calculate through RefreshData, and the source picks SendTable,
// ReadFile or SendFormula. All three fill the same two result buffers, which SendArrays then puts
// on contacts 2 and 3, so the buffers hold the output of the latest source that ran. The file
// source takes one step more: it sends a message to the own window, and its handler does the
// sending.
class CKuvDetArrayCtrl final : public CKuvArrayBlock {
    KUV_DECLARE_DISPATCH()
public:
    // The base class is built before the members, so it gets a static description; m_sourceText is
    // registered in the body, where it already exists.
    CKuvDetArrayCtrl() : CKuvArrayBlock(blockSpec(), 0) { addChoice(m_sourceText); }

    static const ArrayBlockSpec& blockSpec() {
        // Built once, on the first call, and shared by every instance; the reference returned
        // stays valid until the program ends.
        static const ArrayBlockSpec s = [] {
            ArrayBlockSpec r;
            r.title = "Детерминированный массив";
            ArrayContactSpec pulse = arrayInputContact(1, "Синхро", "На вход подается импульс", 0.5f, true);
            pulse.contactType = IN_BOOL;
            pulse.valueKind = VALUE_LONG;
            ArrayContactSpec reading = arrayOutputContact(4, "Синхро", "1 - производится чтение данных, 0 - режим ожидания", 0.75f);
            reading.contactType = OUT_BOOL;
            reading.valueKind = VALUE_LONG;
            r.contacts = {pulse, arrayOutputContact(2, "{ Y }", "На выходе массив Y", 0.25f),
                          arrayOutputContact(3, "{ X }", "На выходе массив X", 0.5f), reading};
            // One buffer for Y and one for X; the accessors Y() and X() rely on this count.
            r.resultBuffers = 2;
            r.arrayNotice = false;
            return r;
        }();
        return s;
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        switch (msg) {
        case WM_KUV_SHOW_SETTINGS:
            ShowSettings();
            return 1;
        case WM_KUV_DET_SEND:
            SendRead();
            return 0;
        case WM_KUV_DET_PARSE:
            ParseRead();
            return 0;
        default:
            return CKuvArrayBlock::windowProc(msg, w, l);
        }
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        // The base handler goes first, so m_bRunning is tested as that handler leaves it. Parsing
        // here lets the pulses of the run use ready rows instead of reading the text each time.
        const LRESULT r = CKuvArrayBlock::OnRunMode(w, l);
        if (m_bRunning) m_rows = parseTableArray(m_sTable);
        return r;
    }

    // The integer 1 is a pulse whatever its type; the float 1.0 is not.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // The word is compared as an integer, and a float comes as its bit pattern: 1.0 is
        // 1065353216 and does not match. The arrays are worked out before the base class handles
        // the value.
        if (pinNum == 1 && parametr == 1) Calculate();
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    void ExchangeOwnProperties(PropExchange& px) override {
        // The strings name the stored values, so changing one cuts the link to settings already
        // saved under it. The last argument is the default of each property.
        if (versionsReach(0x10000)) {
            px.exchange(QStringLiteral("Массив из таблицы"), m_sTable, std::optional<QString>(QString()));
            px.exchange(QStringLiteral("Имя файла"), m_sFileName, std::optional<QString>(QString()));
            px.exchange(QStringLiteral("Тип задания массива"), m_nSource, std::optional<std::int32_t>(0));
            px.exchange(QStringLiteral("Количество элементов в табличном массиве"), m_nCount,
                        std::optional<std::int32_t>(0));
            px.exchange(QStringLiteral("Количество элементов в массиве по формуле"), m_nFormulaCount,
                        std::optional<std::int32_t>(0));
            px.exchange(QStringLiteral("Начальное значение расчета массива по формуле"), m_fStart,
                        std::optional<float>(0.0f));
            px.exchange(QStringLiteral("Конечное значение расчета массива по формуле"), m_fEnd,
                        std::optional<float>(0.0f));
            px.exchange(QStringLiteral("Значение коэффициента a при квадратичной зависимости"), m_fA,
                        std::optional<float>(0.0f));
            px.exchange(QStringLiteral("Значение коэффициента b при квадратичной зависимости"), m_fB,
                        std::optional<float>(0.0f));
            px.exchange(QStringLiteral("Значение коэффициента c при квадратичной зависимости"), m_fC,
                        std::optional<float>(0.0f));
            // Stored counts have not passed through the setters, so they are brought into range
            // here.
            m_nCount = boundedCount(m_nCount);
            m_nFormulaCount = boundedCount(m_nFormulaCount);
        }
        // The column has a version step of its own; where that is not reached, m_nColumn keeps the
        // value it has, 1 in a new component.
        if (versionsReach(0x10001))
            px.exchange(QStringLiteral("Номер столбца массива из файла"), m_nColumn, std::optional<std::int32_t>(1));
    }

    // ---- properties -------------------------------------------------------------------------------------------
    float GetA() const { return m_fA; }
    void SetA(float v) { m_fA = v; SetModifiedFlag(); }
    float GetB() const { return m_fB; }
    void SetB(float v) { m_fB = v; SetModifiedFlag(); }
    float GetC() const { return m_fC; }
    void SetC(float v) { m_fC = v; SetModifiedFlag(); }
    float GetK() const { return m_fK; }
    void SetK(float v) { m_fK = v; SetModifiedFlag(); }
    float GetFormulaQuantity() const { return float(m_nFormulaCount); }
    void SetFormulaQuantity(float v) {
        // NaN is tested first because clamp lets it through and its conversion to an integer is
        // undefined. The property is a float, but the count is whole: 12.7 becomes 12, -3 becomes
        // 0.
        m_nFormulaCount = std::isnan(v) ? 0 : std::int32_t(std::clamp(v, 0.0f, float(KUV_MAX_ARRAY)));
        SetModifiedFlag();
    }
    float GetStart() const { return m_fStart; }
    void SetStart(float v) { m_fStart = v; SetModifiedFlag(); }
    float GetFinish() const { return m_fEnd; }
    void SetFinish(float v) { m_fEnd = v; SetModifiedFlag(); }
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) {
        if (v != m_sFileName) m_sFileName = v;
        SetModifiedFlag();
    }
    // A stored source outside the list reads back as the table.
    QString GetFormType() {
        // The getter corrects m_nSource itself, not just the text returned, which is why it is not
        // const; a later pulse then uses the table as well.
        if (m_nSource < 0 || m_nSource > SOURCE_TWELFTH_OCTAVE) m_nSource = SOURCE_TABLE;
        m_sourceText.setIndex(m_nSource);
        return m_sourceText.text();
    }
    void SetFormType(const QString& v) {
        // The position of the chosen text is taken directly as a Source value.
        m_nSource = m_sourceText.select(v);
        SetModifiedFlag();
    }
    std::int32_t GetColNumber() const { return m_nColumn; }
    void SetColNumber(std::int32_t v) { m_nColumn = v; SetModifiedFlag(); }
    std::int32_t GetTableSize() const { return m_nCount; }
    void SetTableSize(std::int32_t v) { m_nCount = boundedCount(v); SetModifiedFlag(); }
    QString GetTableArray() const { return m_sTable; }
    void SetTableArray(const QString& v) {
        m_sTable = v;
        // Pulses read m_rows and not the text, so the rows must follow the new text at once for
        // the next pulse to send it.
        if (m_nSource == SOURCE_TABLE) m_rows = parseTableArray(m_sTable);
        SetModifiedFlag();
    }
    QString GetReadChannel() {
        if (m_nReadChannel < 1 || m_nReadChannel > 6) m_nReadChannel = 1;
        return QStringLiteral("Sig_1_%1").arg(m_nReadChannel);
    }
    void SetReadChannel(const QString& v) {
        // Channel 1 is set before the search, so a text that matches none of the six names selects
        // it; "Sig_1_4" gives 4.
        m_nReadChannel = 1;
        for (std::int32_t n = 1; n <= 6; ++n)
            if (v == QStringLiteral("Sig_1_%1").arg(n)) m_nReadChannel = n;
        SetModifiedFlag();
    }

protected:
    // The pulse.
    void Calculate() override {
        // Everything above SOURCE_FILE counts as a formula. A source above the list still sends X,
        // with Y all 0 from the default case of formulaValue; a negative source sends nothing.
        if (m_nSource == SOURCE_TABLE) SendTable();
        else if (m_nSource == SOURCE_FILE) ReadFile();
        else if (m_nSource > SOURCE_FILE) SendFormula();
    }

private:
    float* Y() const { return results(0); }
    float* X() const { return results(1); }

    void SendArrays(std::int32_t n) {
        // Buffer and contact numbers differ: results(0) is Y on contact 2, results(1) is X on
        // contact 3. Both arrays go out with the same length, so that element i of one belongs to
        // element i of the other.
        SendResult(2, Y(), n);
        SendResult(3, X(), n);
    }

    // Rows beyond the table are (0, 0).
    void SendTable() {
        // The count, not the number of rows, sets the length: 3 rows with a count of 5 send two
        // extra (0, 0) points, and a count of 2 leaves the third row out.
        const std::int32_t n = boundedCount(m_nCount);
        for (std::int32_t i = 0; i < n; ++i) {
            const TableRow r = std::size_t(i) < m_rows.size() ? m_rows[std::size_t(i)] : TableRow{};
            X()[i] = r.x;
            Y()[i] = r.y;
        }
        SendArrays(n);
    }

    // X from the start to the end in n - 1 equal steps (one element: the start).
    void SendFormula() {
        const std::int32_t n = boundedCount(m_nFormulaCount);
        // Dividing by n - 1 makes the last point fall on the end: 0 to 10 in 5 elements has a step
        // of 2.5 and gives 0, 2.5, 5, 7.5, 10. The test keeps n = 1 from dividing by zero. An end
        // below the start gives a negative step and a falling X.
        const float step = n > 1 ? (m_fEnd - m_fStart) / float(n - 1) : 0.0f;
        for (std::int32_t i = 0; i < n; ++i) {
            // Each x is computed from its index rather than by adding the step to the one before,
            // so rounding errors do not pile up along a long array.
            const float x = float(i) * step + m_fStart;
            X()[i] = x;
            Y()[i] = formulaValue(m_nSource, x, m_fA, m_fB, m_fC, m_fK);
        }
        SendArrays(n);
    }

    // ---- the file source ------------------------------------------------------------------------------------
    void ReadFile() {
        if (m_sFileName.isEmpty()) return;
        const QString path = ResolveFileName(m_sFileName, readFileNameRules());
        if (kfFileExistsW(path) != 1) {
            Report(path, QStringLiteral("the file does not exist"));
            return;
        }
        // Contact 4 rises before the read starts; SendRead lowers it after the arrays have gone
        // out.
        SendRefreshData(4, m_sHelpString, 1, VT_KUV_LONG);
        FileArrays read;
        QString why;
        if (!readDeterminateFile(path, m_nColumn, &read, &why)) {
            Report(path, why);
            return;
        }
        // A successful read forgets the last logged failure, so the same failure is logged again
        // if it returns later.
        m_reported.clear();
        m_sReadPath = path;
        Take(read);
        // SendMessage returns after the message is handled, so SendRead has finished by the time
        // this call ends. The buffers must therefore be filled by Take before it.
        SendMessage(hwnd(), WM_KUV_DET_SEND);
    }

    // The arrays read go into the output buffers; an archive or a WAVE file sets the element count.
    void Take(const FileArrays& read) {
        const std::int32_t n = std::int32_t(read.y.size());
        std::copy(read.y.begin(), read.y.end(), Y());
        std::copy(read.x.begin(), read.x.end(), X());
        m_nReadCount = n;
        // m_nCount is shared with the table source and the TableSize property: a file of 1024
        // values that brings its own count makes TableSize read 1024 from then on.
        if (read.countFromFile) m_nCount = n;
        // Set last, once the buffers and m_nReadCount agree, since SendRead takes this flag as
        // leave to send them.
        m_bReady = true;
    }

    void SendRead() {
        if (!m_bReady) return;
        // The arrays go first and contact 4 drops to 0 after them, so the drop marks data already
        // sent.
        SendArrays(m_nReadCount);
        SendRefreshData(4, m_sHelpString, 0, VT_KUV_LONG);
    }

    // The text file read last, parsed again and sent.
    void ParseRead() {
        if (m_sReadPath.isEmpty() || kindOf(m_sReadPath) == FileKind::Archive || kindOf(m_sReadPath) == FileKind::Wave)
            return;
        // Cleared before the attempt: if the parse fails, a send message that comes later finds
        // nothing ready and sends nothing.
        m_bReady = false;
        FileArrays read;
        QString why;
        if (!readDeterminateFile(m_sReadPath, m_nColumn, &read, &why)) {
            Report(m_sReadPath, why);
            return;
        }
        Take(read);
        // Called directly here, with no message in between.
        SendRead();
    }

    // A file that cannot be read is logged once until it reads or another reason comes.
    void Report(const QString& path, const QString& why) {
        // Path and reason together form the key. A missing file met on 100 pulses gives one log
        // entry; another path, or another reason for the same path, gives a new one.
        const QString key = path + u'\n' + why;
        if (m_reported == key) return;
        m_reported = key;
        ReportEvent(QStringLiteral("KuvDetArray"), EVENTLOG_WARNING_TYPE, 0, kEventFileNotRead,
                    {QStringLiteral("Детерминированный массив: the file is not read"), path, why});
    }

    // ---- settings -------------------------------------------------------------------------------------------
    void ShowSettings() {
        DetSettings s;
        s.source = m_nSource;
        s.count = m_nCount;
        // The rows are read afresh from the text, so the sheet shows the stored table even if
        // m_rows was filled earlier from another text.
        m_rows = parseTableArray(m_sTable);
        s.rows = m_rows;
        s.fileName = m_sFileName;
        s.formulaCount = m_nFormulaCount;
        s.start = m_fStart;
        s.end = m_fEnd;
        s.a = m_fA;
        s.b = m_fB;
        s.c = m_fC;
        s.k = m_fK;
        // The sheet edits the copy s, so on a false result the settings stay as they were and the
        // component is not marked as modified.
        if (!RunDetSettings(hwnd(), s, [this](const QString& t) { return Translate(t); })) return;
        m_nSource = s.source;
        m_nCount = boundedCount(s.count);
        m_rows = std::move(s.rows);
        // Uses the count bounded just above. The text gets exactly m_nCount rows: 3 rows with a
        // count of 5 gain two zero rows, and with a count of 2 the third is not written. With
        // another source chosen, the stored text is left alone.
        if (m_nSource == SOURCE_TABLE) m_sTable = formatTableArray(m_rows, m_nCount);
        m_sFileName = s.fileName;
        m_nFormulaCount = boundedCount(s.formulaCount);
        m_fStart = s.start;
        m_fEnd = s.end;
        m_fA = s.a;
        m_fB = s.b;
        m_fC = s.c;
        m_fK = s.k;
        SetModifiedFlag();
    }

    ChoiceProperty m_sourceText{kSourceHelp};
    std::int32_t m_nSource = SOURCE_TABLE;
    QString m_sTable;
    // The parsed form of m_sTable, which is the one stored; refreshed on entering the run mode, on
    // a new table text and by the settings sheet.
    std::vector<TableRow> m_rows;
    std::int32_t m_nCount = 0;
    QString m_sFileName;
    std::int32_t m_nColumn = 1;
    std::int32_t m_nFormulaCount = 0;
    float m_fStart = 0, m_fEnd = 0, m_fA = 0, m_fB = 0, m_fC = 0, m_fK = 1.0f;
    std::int32_t m_nReadChannel = 1;
    // The last file read.
    QString m_sReadPath;
    // Length of the arrays from the last successful read; meaningful while m_bReady is set.
    std::int32_t m_nReadCount = 0;
    bool m_bReady = false;
    // Path and reason of the last failure logged; empty means that the next failure will be
    // logged.
    QString m_reported;
};

const DispatchTable& CKuvDetArrayCtrl::staticDispatchTable() {
    using C = CKuvDetArrayCtrl;
    // The base class table is passed as the parent, and the entries add this component's own
    // properties. The numbers are dispatch ids, by which clients may call without the name, so
    // existing ones must keep their number and new properties need unused ones.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDetArray"), {
        property<&C::GetA, &C::SetA>(1, "Apolynomial").help("Коэффициент a при задании массива через формулу ax*x + bx + c"),
        property<&C::GetB, &C::SetB>(2, "Bpolynomial").help("Коэффициент b при задании массива через формулу ax*x + bx + c"),
        property<&C::GetC, &C::SetC>(3, "Cpolynomial").help("Коэффициент c при задании массива через формулу ax*x + bx + c"),
        property<&C::GetK, &C::SetK>(4, "Kexponenta").help("Коэффициент k при задании массива через формулу exp(kx)"),
        property<&C::GetFormulaQuantity, &C::SetFormulaQuantity>(5, "FormulaQuantity")
            .help("Количество значений расчета массива по формуле"),
        property<&C::GetStart, &C::SetStart>(6, "FormulaStart").help("Начальное значение x при расчете массива по формуле"),
        property<&C::GetFinish, &C::SetFinish>(7, "FormulaFinish").help("Конечное значение х при расчете массива по формуле"),
        property<&C::GetFileName, &C::SetFileName>(8, "FileName").help("Имя файла, в котором хранится массив"),
        property<&C::GetFormType, &C::SetFormType>(9, "FormType").help(kSourceHelp),
        property<&C::GetColNumber, &C::SetColNumber>(10, "ColNumber").help("Номер столбца в файле данных для считывания массива"),
        property<&C::GetTableSize, &C::SetTableSize>(11, "TableSize").help("Размер таблицы"),
        property<&C::GetTableArray, &C::SetTableArray>(12, "TableArray").help("Таблица массива"),
        property<&C::GetReadChannel, &C::SetReadChannel>(13, "ReadChannel")
            .help("Номер канала при считывании wav - файла:Sig_1_1;Sig_1_2;Sig_1_3;Sig_1_4;Sig_1_5;Sig_1_6;"),
    });
    return t;
}

} // namespace kuv

// The identifiers and the name "Kuv.DetArray.1" are how containers find the component, so they
// must stay the same for saved documents to load it.
KUV_COMPONENT_MODULE(kuv::CKuvDetArrayCtrl, "KuvDetArray", "{FFD5C9B0-0880-43CF-AE28-8705624CDCA2}",
                     "{90FAB656-7982-4576-80FF-46B48598A893}", "Kuv.DetArray.1", "Детерминированный массив", 1, 0)
