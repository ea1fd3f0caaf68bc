// Вычисление хэш-функции: a signal on contact 1 computes the MD5 digest of a whole
// file and sends it on contact 2 as 32 lower-case hexadecimal digits; a file that
// cannot be read gives the empty text. The file is read in pieces, so its size is
// not limited by memory.
#include <FileBlocks.h>
#include <Md5.h>

#include <ComponentModule.h>

#include <kuv/paths.h>

namespace kuv {

// One computation: the digest of one file, made and dropped per signal.
class FileHashMd5 {
public:
    // Fills the three fields together from one result. A missing digest is told apart by the
    // optional, not by an empty array, and leaves text() empty, so a second call on the same
    // object does not keep the earlier file's text.
    void GetHash(const QString& fileName) {
        const std::optional<QByteArray> digest = Md5::ofFile(toPosix(fileName));
        m_bComputed = digest.has_value();
        m_digest = digest.value_or(QByteArray());
        m_sText = m_bComputed ? md5Text(m_digest) : QString();
    }
    const QString& text() const { return m_sText; }

private:
    QByteArray m_digest;
    bool m_bComputed = false;
    QString m_sText;
};

// The block behind the signal contact. RefreshData makes a FileHashMd5 for the stored file name
// and sends its text; between signals it holds just the name, the hash kind and the reusable
// output record. No digest is cached, so a file changed since the last signal gives its new
// digest.
class CKuvHashCalcCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x10000; }
    // No entries are exchanged here; the file name and the hash kind are reached through the
    // dispatch table below.
    void ExchangeOwnProperties(PropExchange&) override {}
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& s) {
        m_sFileName = s;
        SetModifiedFlag();
    }
    QString GetHashType() const { return m_nHashType == kMd5 ? QStringLiteral("MD5") : QString(); }
    void SetHashType(const QString& s) {
        // An unknown name leaves the current kind in place, but the block is still marked as
        // modified.
        if (s == QStringLiteral("MD5")) m_nHashType = kMd5;
        SetModifiedFlag();
    }

private:
    // Another hash kind would need its own code here, a name in GetHashType and SetHashType, an
    // entry in the HashType help list and a branch in RefreshData.
    static constexpr std::int32_t kMd5 = 1;

    QString m_sFileName;
    std::int32_t m_nHashType = kMd5;
    ValueRecord m_output;
};

const DispatchTable& CKuvHashCalcCtrl::staticDispatchTable() {
    using C = CKuvHashCalcCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvHashCalc"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Имя файла для вычисления хэша"),
        property<&C::GetHashType, &C::SetHashType>(2, "HashType").help("Тип вычисляемой хэш-функции:MD5;"),
    });
    return t;
}

int CKuvHashCalcCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Вычисление хэш-функции");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Синхро"), QStringLiteral("Сигнал на вычисление хэш-функции"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("хэш"), QStringLiteral("Строка с хэш-суммой"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_TEXT, false, true, true);
    AddPropertyManagerContact();
    // Set once for the life of the block, since the output carries nothing but text.
    m_output.type = RECORD_TEXT;
    return 0;
}

std::int32_t CKuvHashCalcCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    // With no file name set nothing is sent, which differs from an unreadable file, where an empty
    // text goes out. The value of the signal is not looked at, so a 0 starts the computation as
    // well as a 1.
    if (pinNum == 1 && !m_sFileName.isEmpty() && m_nHashType == kMd5) {
        FileHashMd5 hash;
        // The digest is worked out inside this call, so a large file holds up the sender until it
        // has been read to the end.
        hash.GetHash(m_sFileName);
        files::SendText(*this, 2, hash.text(), m_output);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvHashCalcCtrl, "KuvHashCalc", "{FDD5FDF9-DB09-4435-8942-84CBA6C09DE9}",
                     "{CCAEE76E-AB93-494C-B87A-8A89DD580A33}", "Kuv.HashCalc.1", "Вычисление хэш-функции", 1, 0)
