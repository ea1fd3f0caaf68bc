// Определение состояние СОУ: the operating mode of a pipeline from the
// pressure profile along it. Each array of sensor pressures is corrected by the
// sensors' reference values, a line is fitted over their coordinates, and the
// slope's magnitude is matched against the mode table (ModeDetector.h). The
// raw readings are appended to an existing result file at a set interval.
#include "ModeDetector.h"

#include <ComponentModule.h>
#include <KuvBasicOle.h>
#include <KuvTime.h>
#include <MakeAbsolutePath.h>

#include <kuv/paths.h>
#include <kuv/protocol.h>
#include <kuv/systemclock.h>

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

// Upper bound for the input arrays copied, for the history length and for the arrays sent.
// SendArray clears this many floats, so each shared buffer has to hold at least that number.
constexpr std::int32_t kMaxArray = 500000;

// A property's file name as a path of this computer; the folders of the path are made.
QString ResolvePath(const QString& name) {
    // An empty name gives an empty path, which ReadWholeFile and WriteResults both take as "no
    // file".
    if (name.isEmpty()) return {};
    const QString path = toPosix(MakeAbsolutePath(name));
    if (!path.isEmpty()) createParentDirs(path);
    return path;
}

// The whole file when its size can be read and it is not too large; false otherwise.
bool ReadWholeFile(const QString& path, QByteArray& out) {
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // The size is taken first so that an oversized file is refused before memory is spent on it.
    // The limit itself, 64 << 20 = 67108864 bytes, is still accepted.
    const qint64 size = f.size();
    if (size < 0 || size > lds::kMaxModeFileSize) return false;
    out = f.read(size);
    // A short read counts as failure, so a half-read list is never parsed.
    return out.size() == size;
}

} // namespace

// Connects the contacts and file properties to m_calc, which does the computing. The sensor and
// mode lists reach it through LoadSensors and LoadModes, either when a file name changes or on a 1
// at contact 2; arrays on contact 1 are logged, processed and answered on contacts 3, 4 and 7.
class CKuvLdsModeDetectorCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void DrawInBuffer(Address image) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    QString GetConfigFileName() const { return m_sConfig; }
    void SetConfigFileName(const QString& v) {
        // Setting the same name again does not read the file again; a changed file under an
        // unchanged name is picked up through contact 2. The name is stored before loading because
        // LoadSensors reads it from m_sConfig.
        if (v != m_sConfig) {
            m_sConfig = v;
            LoadSensors();
        }
        SetModifiedFlag();
    }
    QString GetModeFileName() const { return m_sModes; }
    void SetModeFileName(const QString& v) {
        if (v != m_sModes) {
            m_sModes = v;
            LoadModes();
        }
        SetModifiedFlag();
    }
    QString GetResultFileName() const { return m_sResult; }
    void SetResultFileName(const QString& v) {
        // Nothing is opened here: WriteResults resolves the name at each array, so a new name
        // takes effect with the next one.
        m_sResult = v;
        SetModifiedFlag();
    }
    float GetResultWriteTime() const { return m_fResultMinutes; }
    void SetResultWriteTime(float v) {
        m_fResultMinutes = v;
        SetModifiedFlag();
    }
    float GetNonstationaryTime() const { return float(m_calc.HistoryLength()); }
    void SetNonstationaryTime(float v) {
        // Whole arrays, at least 20 (NaN and huge values kept in range).
        const double n = std::isfinite(v) ? std::clamp(double(v), 20.0, double(kMaxArray)) : 20.0;
        // The fraction is cut off, so 100.7 keeps 100 slopes. A length that differs from the
        // current one discards the slopes gathered so far.
        m_calc.SetHistoryLength(int(n));
        SetModifiedFlag();
    }

private:
    void LoadSensors();
    void LoadModes();
    void WriteResults(const float* values, int count);
    void SendArray(std::int32_t contact, float* buffer, const std::vector<float>& values);

    QString m_sConfig, m_sModes, m_sResult;
    float m_fResultMinutes = 5;
    // Tells "nothing written yet" apart from a real time in m_dLastWrite, so the first array is
    // logged without waiting for the interval.
    bool m_bWritten = false;
    double m_dLastWrite = 0;
    lds::CModeDetector m_calc;
    std::vector<float> m_input;
    // Shared output buffers: 0 holds the reference values for contact 5, 1 the coordinates for
    // contact 6, 2 the residuals for contact 7. They are null until OnCreateComponent allocates
    // them.
    float* m_out[3] = {};
};

const DispatchTable& CKuvLdsModeDetectorCtrl::staticDispatchTable() {
    using C = CKuvLdsModeDetectorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLdsModeDetector"), {
        property<&C::GetConfigFileName, &C::SetConfigFileName>(1, "ConfigFileName")
            .help("Местоположение конфигурационного файла с информацией о датчиках"),
        property<&C::GetModeFileName, &C::SetModeFileName>(2, "ModeFileName")
            .help("Местоположение конфигурационного файла с информацией о режимах"),
        property<&C::GetResultFileName, &C::SetResultFileName>(3, "ResultFileName")
            .help("Местоположение файла в который будут записываться полученные значения"),
        property<&C::GetResultWriteTime, &C::SetResultWriteTime>(4, "ResultWriteTime")
            .help("Интервал записи данных в файл результатов, мин"),
        property<&C::GetNonstationaryTime, &C::SetNonstationaryTime>(5, "NonstationaryTime")
            .help("Время нестационарности, сек"),
    });
    return t;
}

int CKuvLdsModeDetectorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Определение состояние СОУ");
    if (CKuvBasicOle::OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        std::int32_t n;
        const char16_t* name;
        const char16_t* description;
        bool output;
        std::int32_t type, kind;
        float y;
    };
    // One row per contact. The numbers are used literally in RefreshData, RefreshData2 and the
    // Load methods, so they must change together.
    static const Pin pins[] = {
        {1, u"Массив", u"Входной массив с данными из датчиков", false, IN_PARRAY, 101, 1.0f / 3},
        {2, u"Считать конфигурационный файл", u"Вычитать данные из конфигурационного файла", false, IN_BOOL, 0, 2.0f / 3},
        {3, u"Состояние", u"Состояние системы", true, OUT_SIGNAL, 1, 1.0f / 6},
        {4, u"Коэффициент", u"Коэффициент наклона прямой", true, OUT_SIGNAL, 1, 1.0f / 3},
        {5, u"Массив значений", u"Выходной массив со значениями давления на каждом датчике", true, OUT_PARRAY, 101, 0.5f},
        {6, u"Массив координат", u"Выходной массив с координатами каждого датчика", true, OUT_PARRAY, 101, 2.0f / 3},
        {7, u"Разность", u"Разность теоретической и практической кривых", true, OUT_PARRAY, 101, 5.0f / 6},
    };
    for (const Pin& p : pins)
        AddContact(p.n, QString::fromUtf16(p.name), QString::fromUtf16(p.description), p.output ? 1.0f : 0.0f, p.y,
                   p.output ? CONTACT_OUTPUT : CONTACT_INPUT, p.type, p.kind, true, p.type == OUT_PARRAY, true);
    AddPropertyManagerContact();
    for (float*& b : m_out) b = AllocSharedBuffer();
    // Clears the history and the mode but keeps the sensor and mode lists, so files loaded by
    // property setters before creation remain in force.
    m_calc.Reset();
    return 0;
}

void CKuvLdsModeDetectorCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    // The address is taken to be a QImage; a missing or null image, or a block without area, is
    // left undrawn because there is nothing to paint on.
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    DrawBlockFace(p, QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight));
}

// Without a buffer, as before creation, this does nothing. Clearing the whole buffer first keeps a
// shorter list from leaving old values behind it: after 8 sensors, a list of 5 leaves elements 5
// to 7 at 0 and sends a count of 5. An empty list is sent with count 0.
void CKuvLdsModeDetectorCtrl::SendArray(std::int32_t contact, float* buffer, const std::vector<float>& values) {
    if (!buffer) return;
    const std::int32_t n = std::int32_t(std::min<std::size_t>(values.size(), kMaxArray));
    std::fill_n(buffer, kMaxArray, 0.0f);
    std::copy_n(values.data(), n, buffer);
    SendRefreshData2(contact, m_sHelpString, buffer, n);
}

// Replaces the list even when the file can't be read: the list is then empty, Process reaches no
// sensor, and contacts 5 and 6 get empty arrays. The history is not reset here.
void CKuvLdsModeDetectorCtrl::LoadSensors() {
    // The sensor list is only read; the file stays as its owner wrote it.
    QByteArray bytes;
    std::vector<lds::ModeSensor> list;
    if (ReadWholeFile(ResolvePath(m_sConfig), bytes))
        list = lds::ParseModeSensors(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    std::vector<float> refs, coords;
    for (const lds::ModeSensor& s : list) {
        refs.push_back(s.reference);
        coords.push_back(s.coordinate);
    }
    // The move empties list, so the references and coordinates have to be copied out before it.
    m_calc.SetSensors(std::move(list));
    SendArray(5, m_out[0], refs);
    SendArray(6, m_out[1], coords);
}

// As with the sensors, a failed read leaves an empty table, and no slope matches a mode until a
// table is loaded again.
void CKuvLdsModeDetectorCtrl::LoadModes() {
    QByteArray bytes;
    std::vector<lds::ModeRange> list;
    if (ReadWholeFile(ResolvePath(m_sModes), bytes))
        list = lds::ParseModeRanges(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    m_calc.SetModes(std::move(list));
}

// Appends one line per sensor for the whole array, at most once per interval. The file's existence
// is checked at every array, so logging begins once somebody creates it.
void CKuvLdsModeDetectorCtrl::WriteResults(const float* values, int count) {
    const QString path = ResolvePath(m_sResult);
    if (path.isEmpty() || !QFile::exists(path)) return;   // never created here
    const double now = systemTimeNow();
    // The interval is in minutes and the clock in seconds: 5 gives 300 s, so an array 299 s after
    // the last write is skipped and one at 300 s is written. With an interval of 0, arrays are
    // logged as they come.
    if (m_bWritten && !(now - m_dLastWrite >= double(m_fResultMinutes) * 60.0)) return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    // Marked only after the file has opened, so a failed open is tried again with the next array
    // instead of after a full interval.
    m_bWritten = true;
    m_dLastWrite = now;
    QByteArray text;
    // The heading goes only into a file that is still empty; later appends add data lines alone.
    if (f.size() == 0) text += QStringLiteral("Название датчика;Время;Показания датчика\n").toUtf8();
    // Taken once, so all lines of one array carry the same time.
    const QByteArray time = CKuvTime::FromUnixSeconds(now).ConvertToString(1.0).toUtf8();
    const auto& sensors = m_calc.Sensors();
    // Values and sensors are paired by position; values beyond the sensor list have no name and
    // are left out.
    const int n = std::min(count, int(sensors.size()));
    for (int i = 0; i < n; ++i)
        text += sensors[std::size_t(i)].name.toUtf8() + ';' + time + ';' + QByteArray::number(double(values[i]), 'f', 6) +
                ";\n";
    f.write(text);
}

std::int32_t CKuvLdsModeDetectorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, std::int32_t parametr,
                                                  std::int32_t parametrType) {
    // The reload works only while the component is running. Reset comes after both loads so that
    // slopes fitted with the old sensors don't count towards a mode of the new table.
    if (pinNum == 2 && m_bRunning && parametrType == VT_KUV_LONG && parametr == 1) {
        LoadSensors();
        LoadModes();
        m_calc.Reset();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvLdsModeDetectorCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, Address data, std::int32_t count,
                                                   std::int32_t kind) {
    if (pinNum == 1 && kind == ARRAY_FLOAT && data && count > 0 && m_out[2]) {
        const float* p = data.as<const float>();
        // Copies the array, at most kMaxArray values. This bound also limits how many residuals
        // Process can write to m_out[2].
        m_input.assign(p, p + std::min(count, kMaxArray));
        const int n = int(m_input.size());
        // Logs the readings as received, before any reference value is subtracted.
        WriteResults(m_input.data(), n);
        const int written = m_calc.Process(m_input.data(), n, m_out[2]);
        // Both are read after Process, which updates them. The mode is -1 when none is
        // established, and the gradient is NaN when no line could be fitted; they are sent on in
        // that form.
        const float mode = m_calc.Mode(), g = m_calc.Gradient();
        qDebug().noquote() << QStringLiteral("Коэффициент - %1 Режим - %2").arg(double(g), 0, 'f', 6)
                                  .arg(double(mode), 0, 'f', 6);
        SendFloat(3, mode);
        SendFloat(4, g);
        // The count is the number of sensors reached, which is less than the input length when the
        // list is shorter. The rest of the buffer may hold older residuals and is not cleared.
        SendRefreshData2(7, m_sHelpString, m_out[2], written);
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

} // namespace kuv

// Built once on first use; ties the control class to its identifiers and registered name.
KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvLdsModeDetector"), "{E2C4360E-B5E2-4EAA-B578-8B7816CAA7F4}",
        ::kuv::componentClass<kuv::CKuvLdsModeDetectorCtrl>("{21C755F6-7C77-4ABD-BDA0-D1CFA5E2C339}",
                                                            QStringLiteral("Kuv.LdsModeDetector.1"),
                                                            QStringLiteral("Определение состояние СОУ"), 1, 0,
                                                            QStringLiteral("KuvLdsModeDetector")),
        {});
    return def;
}
