// Интерфейс RS-232: a raw COM port on a page. Texts and byte arrays at the inputs
// are written to the port while the exchange is on; every chunk the port
// receives goes out once as a text record and once as an array of byte values.
#include <ComPort.h>
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <array>
#include <cmath>

namespace kuv {

namespace {

// The position of a name is the code handed to the port and kept in m_nParity, so the order must
// not change.
const char* const kParityNames[] = {"No", "Odd", "Even", "Mark", "Space"};
// Positions are codes here too, not numbers of bits: "1.5" is code 1 and "2" is code 2.
const char* const kStopNames[] = {"1", "1.5", "2"};

// An array value as the byte it stands for: rounded half up, then limited to 0..255.
std::int32_t byteOf(float v) {
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(v)) return 0;
    // In double the added half is not rounded up in single precision, so a float just below 0.5
    // still gives 0. 64.4 becomes 64 and 64.5 becomes 65. Truncation toward zero does no harm
    // below zero, where the result is 0 anyway.
    const double t = std::trunc(double(v) + 0.5);
    // The limits are tested before the cast, so 300 gives 255, -7 gives 0, and infinities never
    // reach the conversion.
    return t <= 0 ? 0 : t >= 255 ? 255 : std::int32_t(t);
}

} // namespace

// Inputs reach the port through RefreshDataU (text) and RefreshData2 (array); received bytes come
// back as the window message WM_KUV_COM_DATA and leave through OnComData. Received data goes out
// only in run mode and with a nonzero value last received on contact 2. The line settings are kept
// here as well as in the port, because a setting made before the run is applied again by ApplyLine
// once the port has been opened.
class CKuvComPortCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvComPortCtrl() override { m_port.Close(); }

    std::uint32_t componentVersion() const override { return 0x30000; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Интерфейс RS-232");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        // These numbers are what the Refresh methods and OnComData test or send on: 1 text in, 2
        // switch, 3 text out, 5 array in, 6 array out.
        AddContact(1, QStringLiteral("Входная строка"), QStringLiteral("Строка отправляемых данные"), 0.0f, 0.25f,
                   CONTACT_INPUT, IN_STRING, VALUE_TEXT, true, false, true);
        AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Начало работы по интерфейсу RS-232"), 0.0f, 0.75f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
        AddContact(3, QStringLiteral("Выходная строка"), QStringLiteral("Строка принятых данных"), 1.0f, 1.0f / 3,
                   CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
        AddPropertyManagerContact();
        AddContact(5, QStringLiteral("Входные данные"), QStringLiteral("Отправляемые данные в бинарном виде"), 0.0f, 0.5f,
                   CONTACT_INPUT, IN_PARRAY, ARRAY_FLOAT, true, false, true);
        AddContact(6, QStringLiteral("Выходные данные"), QStringLiteral("Получаемые данные в бинарном виде"), 1.0f,
                   2.0f / 3, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
        m_record = ValueRecord();
        m_record.type = RECORD_TEXT;
        // hwnd() is the window OnCreate made, so this comes after it; windowProc handles the
        // port's data message there.
        m_port.SetOwnerWindow(hwnd());
        return 0;
    }

    void OnClose() override {
        // The port closes while the component's window is still there, before the base class does
        // its own closing.
        m_port.Close();
        CKuvBasicOle::OnClose();
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // The message carries the number of received bytes in w; the bytes themselves are in the
        // port's read buffer.
        if (msg == WM_KUV_COM_DATA) return OnComData(w);
        return CKuvBasicOle::windowProc(msg, w, l);
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
        // Any nonzero w starts the port. The number is set before Open, the line settings follow,
        // and reading starts last, so that it begins with the settings already applied.
        if (w) {
            m_port.SetPortNumber(m_nPortNumber);
            m_port.SetReportAs(moduleName(), GetCaption());
            m_port.Open();
            ApplyLine();
            m_port.StartReading();
        } else {
            m_port.Close();
        }
        m_sReceived.clear();
        return r;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 2) {
            // Any nonzero value switches the exchange on. The port is neither opened nor closed
            // here; that follows run mode.
            m_nEnabled = parametr;
            m_sReceived.clear();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        const ValueRecord* r = record.as<const ValueRecord>();
        // A null record is passed on to the base class without being read, as is text that arrives
        // while the exchange is off.
        if (pinNum == 1 && m_nEnabled && r) {
            // Kept as received; the record sent on contact 3 stays a text record.
            m_record.second = r->second;
            m_record.stamp = r->stamp;
            // A record without a text writes nothing, though its second and stamp have been taken
            // over.
            if (const QString* text = r->textPointer()) m_port.Write(*text);
        }
        return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
    }

    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override {
        if (pinNum == 5 && m_nEnabled && kind == ARRAY_FLOAT) {
            const float* values = data.as<const float>();
            // A null array or a negative count gives 0, and a count above kComBufferSize is cut to
            // it, which keeps the loop within m_bytesOut. The values beyond the limit are not
            // sent.
            const int n = values ? std::clamp(count, 0, kComBufferSize) : 0;
            for (int i = 0; i < n; ++i) m_bytesOut[std::size_t(i)] = byteOf(values[i]);
            if (n > 0) m_port.WriteBytes(m_bytesOut.data(), n);
            // The base class is told the number of values used here, not the count received.
            count = n;
        }
        return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
    }

    // ---- properties ----
    std::int32_t GetPortNumber() const { return m_nPortNumber; }
    // The port object gets the number at once, but nothing is reopened here; OnRunMode passes it
    // again before it opens the port.
    void SetPortNumber(std::int32_t n) {
        m_nPortNumber = n;
        m_port.SetPortNumber(n);
        SetModifiedFlag();
    }
    QString GetBode() const { return QString::number(m_nBaud); }
    // Text without a number keeps the old rate. The value is limited before it is narrowed, so a
    // huge number becomes INT_MAX and does not wrap.
    void SetBode(const QString& text) {
        long long v = 0;
        if (cScanNumber(text, &v)) {
            const std::int32_t want = std::int32_t(std::clamp<long long>(v, INT_MIN, INT_MAX));
            std::int32_t applied = want;
            // On result 0 the property takes what the port reports as applied, otherwise the
            // wanted rate is kept, and ApplyLine tries it at the next run start. Parity, data bits
            // and stop bits follow the same pattern.
            m_nBaud = m_port.SetBaudRate(want, &applied) == 0 ? applied : want;
        }
        SetModifiedFlag();
    }
    QString GetParity() {
        // The code may have come from the port's report, so it is checked before it indexes the
        // five names; one out of range is reset to "No" for good.
        if (m_nParity < 0 || m_nParity > 4) m_nParity = 0;
        return QLatin1String(kParityNames[m_nParity]);
    }
    void SetParity(const QString& text) {
        // The comparison is exact, including case: "Even" gives 2, while "even" or an unknown text
        // leaves 0, "No".
        std::int16_t code = 0;
        for (std::int16_t i = 0; i < 5; ++i)
            if (text == QLatin1String(kParityNames[i])) code = i;
        std::int16_t applied = code;
        m_nParity = m_port.SetParity(code, &applied) == 0 ? applied : code;
        SetModifiedFlag();
    }
    QString GetData() const { return QString::number(m_nData); }
    void SetData(const QString& text) {
        long long v = 0;
        if (cScanNumber(text, &v)) {
            // The narrowing keeps the low 16 bits, as the scan format in the comment does: 65544
            // gives 8.
            const std::int16_t want = std::int16_t(v);   // "%hd"
            std::int16_t applied = want;
            m_nData = m_port.SetByteSize(want, &applied) == 0 ? applied : want;
        }
        SetModifiedFlag();
    }
    QString GetStopBit() {
        // As with parity, a code outside the three names falls back to 0, "1", before it is used
        // as an index.
        if (m_nStop < 0 || m_nStop > 2) m_nStop = 0;
        return QLatin1String(kStopNames[m_nStop]);
    }
    void SetStopBit(const QString& text) {
        // An unknown text selects code 0, one stop bit.
        std::int16_t code = 0;
        for (std::int16_t i = 0; i < 3; ++i)
            if (text == QLatin1String(kStopNames[i])) code = i;
        std::int16_t applied = code;
        m_nStop = m_port.SetStopBits(code, &applied) == 0 ? applied : code;
        SetModifiedFlag();
    }
    // The five timeouts live in the port object alone, with no copy here. They are unsigned there
    // and signed as properties: -1 is stored as 4294967295 and reads back as -1.
    std::int32_t GetReadInterval() const { return std::int32_t(m_port.ReadIntervalTimeout); }
    void SetReadInterval(std::int32_t v) { m_port.ReadIntervalTimeout = std::uint32_t(v); SetModifiedFlag(); }
    std::int32_t GetReadMultiplier() const { return std::int32_t(m_port.ReadTotalTimeoutMultiplier); }
    void SetReadMultiplier(std::int32_t v) { m_port.ReadTotalTimeoutMultiplier = std::uint32_t(v); SetModifiedFlag(); }
    std::int32_t GetReadConstant() const { return std::int32_t(m_port.ReadTotalTimeoutConstant); }
    void SetReadConstant(std::int32_t v) { m_port.ReadTotalTimeoutConstant = std::uint32_t(v); SetModifiedFlag(); }
    std::int32_t GetWriteMultiplier() const { return std::int32_t(m_port.WriteTotalTimeoutMultiplier); }
    void SetWriteMultiplier(std::int32_t v) { m_port.WriteTotalTimeoutMultiplier = std::uint32_t(v); SetModifiedFlag(); }
    std::int32_t GetWriteConstant() const { return std::int32_t(m_port.WriteTotalTimeoutConstant); }
    void SetWriteConstant(std::int32_t v) { m_port.WriteTotalTimeoutConstant = std::uint32_t(v); SetModifiedFlag(); }

private:
    // Run start: the four line settings, each property taking what the port reports back.
    void ApplyLine() {
        // Each local starts with the present setting and is handed over for the port's answer. On
        // a result other than 0 the property keeps its value, so one refused setting neither
        // changes it nor holds up the other three.
        std::int32_t rate = m_nBaud;
        if (m_port.SetBaudRate(m_nBaud, &rate) == 0) m_nBaud = rate;
        std::int16_t v = m_nParity;
        if (m_port.SetParity(m_nParity, &v) == 0) m_nParity = v;
        v = m_nData;
        if (m_port.SetByteSize(m_nData, &v) == 0) m_nData = v;
        v = m_nStop;
        if (m_port.SetStopBits(m_nStop, &v) == 0) m_nStop = v;
    }

    LRESULT OnComData(WPARAM w) {
        // The count from the message is limited to the size of the arrays it will index.
        const int n = int(std::min<WPARAM>(w, WPARAM(kComBufferSize)));
        // The full buffer is copied whatever the count; the loop below then reads just the first n
        // bytes of the copy.
        std::memcpy(m_receiveCopy.data(), m_port.ReadBuffer(), m_receiveCopy.size());
        if (!m_bRunning || !m_nEnabled) return 0;
        // Values beyond n are zero, so nothing of a longer earlier chunk stays in the array.
        m_bytesIn.fill(0.0f);
        m_sReceived.clear();
        for (int i = 0; i < n; ++i) {
            const unsigned char b = m_receiveCopy[std::size_t(i)];
            // Each byte becomes the character with the same number, without a code page: 0xE9
            // becomes U+00E9, and a zero byte stays part of the text. Bytes 0x48 0x69 give "Hi"
            // here and 72.0, 105.0 in the array.
            m_sReceived += QChar(char16_t(b));
            m_bytesIn[std::size_t(i)] = float(b);
        }
        m_record.type = RECORD_TEXT;
        // The record points at the member string and does not own a copy, so the string must keep
        // its content until the send returns; it is cleared after both sends. The second and stamp
        // fields are those of the last text accepted on contact 1.
        m_record.payload.pointer = &m_sReceived;
        SendRefreshDataU(3, m_sHelpString, &m_record);
        SendRefreshData2(6, m_sHelpString, m_bytesIn.data(), n);
        m_sReceived.clear();
        return 0;
    }

    CComPort m_port;
    std::int32_t m_nPortNumber = 1;
    std::int32_t m_nBaud = 9600;
    std::int16_t m_nParity = 0;
    std::int16_t m_nData = 8;
    std::int16_t m_nStop = 0;
    // Zero until contact 2 delivers a value, so a run begins with the exchange off unless one has
    // come.
    std::int32_t m_nEnabled = 0;
    QString m_sReceived;
    // One 32-bit element for each byte to send, filled by byteOf with 0 to 255.
    std::array<std::int32_t, kComBufferSize> m_bytesOut{};
    std::array<float, kComBufferSize> m_bytesIn{};
    std::array<unsigned char, kComBufferSize> m_receiveCopy{};
    ValueRecord m_record;
};

const DispatchTable& CKuvComPortCtrl::staticDispatchTable() {
    // The choices listed in the help texts of Parity and StopBit must stay equal to kParityNames
    // and kStopNames, since the setters compare whole texts and take anything else as code 0.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvComPort"), {
        property<&CKuvComPortCtrl::GetPortNumber, &CKuvComPortCtrl::SetPortNumber>(1, QStringLiteral("PortNumber"))
            .help(QStringLiteral("Номер порта")),
        property<&CKuvComPortCtrl::GetBode, &CKuvComPortCtrl::SetBode>(2, QStringLiteral("Bode"))
            .help(QStringLiteral("Скорость передачи данных:110;300;600;1200;2400;9600;14400;19200;")),
        property<&CKuvComPortCtrl::GetParity, &CKuvComPortCtrl::SetParity>(3, QStringLiteral("Parity"))
            .help(QStringLiteral("Четность:No;Odd;Even;Mark;Space;")),
        property<&CKuvComPortCtrl::GetData, &CKuvComPortCtrl::SetData>(4, QStringLiteral("Data"))
            .help(QStringLiteral("Биты данных:4;5;6;7;8;")),
        property<&CKuvComPortCtrl::GetStopBit, &CKuvComPortCtrl::SetStopBit>(5, QStringLiteral("StopBit"))
            .help(QStringLiteral("Количество стоповых битов:1;1.5;2;")),
        property<&CKuvComPortCtrl::GetReadInterval, &CKuvComPortCtrl::SetReadInterval>(6, QStringLiteral("ReadTimeoutInterval"))
            .help(QStringLiteral("таймаут между двумя символами")),
        property<&CKuvComPortCtrl::GetReadMultiplier, &CKuvComPortCtrl::SetReadMultiplier>(7, QStringLiteral("ReadTimeoutMultiplier"))
            .help(QStringLiteral("Общий таймаут операции чтения")),
        property<&CKuvComPortCtrl::GetReadConstant, &CKuvComPortCtrl::SetReadConstant>(8, QStringLiteral("ReadTimeoutConstant"))
            .help(QStringLiteral("Константа для общего таймаута операции чтения")),
        property<&CKuvComPortCtrl::GetWriteMultiplier, &CKuvComPortCtrl::SetWriteMultiplier>(9, QStringLiteral("WriteTimeoutMultiplier"))
            .help(QStringLiteral("Общий таймаут операции записи")),
        property<&CKuvComPortCtrl::GetWriteConstant, &CKuvComPortCtrl::SetWriteConstant>(10, QStringLiteral("WriteTimeoutConstant"))
            .help(QStringLiteral("Константа для общего таймаута операции записи")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvComPortCtrl, "KuvComPort", "{2E08A0A1-CB8D-43AB-9249-500F5B5F3486}",
                     "{9620393F-B4A3-47E9-8F24-EFE218C0460B}", "Kuv.ComPort.1", "Интерфейс RS-232", 1, 0)
