#pragma once
// Shared pieces of the host-core tests: services that record what the model
// reports, a component with a property of every persisted type, and a fixture
// that holds a project model with the two-operand modules registered.
#include <KuvBasicOle.h>

#include <hostcore/Common.h>
#include <hostcore/ProjectFile.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace kuv::test {

struct RecordingServices : HostServices {
    struct Line {
        std::int32_t kind;
        std::uint32_t code;
        QString text;
    };
    std::vector<Line> log;
    std::vector<QString> messages;
    std::vector<std::pair<int, int>> watched;
    std::vector<LibraryComponentInfo> tree;
    QStringList ignored;
    int channelPushes = 0;
    QPoint scroll;
    int readsFinished = 0;
    bool lastReadComplete = false;

    void AddLogMessage(std::int32_t kind, std::uint32_t code, const QString& text) override {
        log.push_back({kind, code, text});
    }
    int ShowMessage(const QString& text, const QString&, std::uint32_t) override {
        messages.push_back(text);
        return 1;
    }
    bool IsIgnored(const QString& progId) const override { return ignored.contains(progId); }
    QPoint ScrollPosition(HWND) const override { return scroll; }
    void SendChannelList(CCommon&, Control*) override { ++channelPushes; }
    void AddToWatch(CCommon&, int index, int other) override { watched.emplace_back(index, other); }
    void AddLibraryComponent(const LibraryComponentInfo& e, std::int32_t, std::int32_t) override { tree.push_back(e); }
    void OnProjectRead(CCommon&, bool complete) override {
        ++readsFinished;
        lastReadComplete = complete;
    }
    bool logged(const QString& text) const {
        for (const Line& l : log)
            if (l.text == text) return true;
        return false;
    }
    bool loggedContaining(const QString& part) const {
        for (const Line& l : log)
            if (l.text.contains(part)) return true;
        return false;
    }
};

// "Kuv.TestTyped.1": a component of the test program with one property of each
// type the project file knows, and contacts of several types. Its put of
// "Locked" fails while locked; the get of "Broken" fails while broken.
class TypedProbe : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();
    static void registerClass();    // creatable by CLSID and ProgID in this process

    int OnCreateComponent() override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;
    std::int32_t PostRunFromScada(std::int32_t pass) override;
    LRESULT OnRemoveLink(WPARAM w, LPARAM l) override;

    std::int32_t m_long = 0;
    std::int16_t m_short = 0;
    float m_float = 0;
    double m_double = 0;
    QString m_text;
    bool m_flag = false;
    std::uint16_t m_word = 0;
    std::uint32_t m_dword = 0;
    std::int64_t m_big = 0;
    std::uint64_t m_ubig = 0;
    std::int32_t m_int = 0;
    std::uint32_t m_uint = 0;
    std::int32_t m_frameColor = 0;
    QString m_graphColors;
    bool m_colorAdjustment = false;
    std::int32_t m_locked = 0;
    bool m_lockedRefuses = false;
    bool m_broken = false;

    // Every connectionInfo call this instance received: own contact, partner window, partner contact.
    struct Connection {
        std::int32_t ownContact, partnerWnd, partnerContact;
    };
    std::vector<Connection> connections;
    static int connectionCalls;
    bool refuseConnection = false;
    // WM_KUV_REMOVE_LINK received: partner window, own contact.
    std::vector<std::pair<std::int32_t, std::int32_t>> removals;
    // The probes PostRunFromScada reached, in order.
    static std::vector<TypedProbe*> postRunOrder;

    OleInt GetInt() const { return {m_int}; }
    void SetInt(OleInt v) { m_int = v.value; }
    OleUInt GetUInt() const { return {m_uint}; }
    void SetUInt(OleUInt v) { m_uint = v.value; }
    std::int32_t GetLocked() const { return m_locked; }
    void SetLocked(std::int32_t v);
    std::int32_t GetBroken() const;
    void SetBroken(std::int32_t) {}
};

// The typed probe behind a hosted record (null when it is another class).
TypedProbe* typedProbe(const CCommon& common, std::int32_t index);

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
// The text with the value of ProjectGUID blanked out.
QByteArray withoutProjectGuid(QByteArray text);

class HostCoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A page like the reader makes; its index.
    std::int32_t addPage(const QString& name = QStringLiteral("Страница 1"));
    // Drops a class from the library onto a page view at a client point, as the
    // editor does: operate view first, then the design view when the entry offers both.
    std::int32_t drop(const QString& progId, std::int32_t page, bool design, std::int32_t x, std::int32_t y,
                      bool pair = false);
    // Reads a project document given as text; the result.
    ReadResult readText(const QByteArray& xml, const QString& name = QStringLiteral("project.kvx"));
    QString path(const QString& name) const { return dir.filePath(name); }
    Control* control(std::int32_t index) const { return common->GetLiveComponentWnd(index); }
    Variant get(std::int32_t index, DISPID id) const;
    // Records of a ProgID and view kind, in table order.
    std::vector<std::int32_t> records(const QString& progId, bool operate) const;

    QTemporaryDir dir;
    std::unique_ptr<RecordingServices> services;
    std::unique_ptr<CCommon> common;
    std::unique_ptr<ProjectFile> file;
};

} // namespace kuv::test
