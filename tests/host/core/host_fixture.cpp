/*
 * Gives core tests a project model without a main frame, together with a component class that
 * records what the host does to it. The fixture joins a CCommon, its recording services and a
 * ProjectFile, and registers the component classes that tests then drop by ProgID. Each probe
 * keeps its own connections and removals, while the connection count and the post-run order are
 * shared by all probes and reset in SetUp. The file helpers write, read and normalise project text
 * for comparison.
 */
#include "host_fixture.h"

#include <test_host.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QFile>
#include <QRegularExpression>

namespace kuv::test {

int TypedProbe::connectionCalls = 0;
// Holds plain pointers that keep no probe alive, so entries may be used only while their probes
// exist.
std::vector<TypedProbe*> TypedProbe::postRunOrder;

namespace {
class TypedFactory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto p = makeObject<TypedProbe>();
        p->setClassId(TypedProbe::classId());
        // The class id is set and the state reset before the pointer is handed out, so a caller
        // never sees a half-prepared probe.
        p->OnResetState();
        *out = p;
        return S_OK;
    }
};
} // namespace

const CLSID& TypedProbe::classId() {
    static const CLSID id = Guid::parse(QStringLiteral("{5B0E7A51-3C2D-4E8F-9A61-7D2C4B1E0A01}"));
    return id;
}

void TypedProbe::registerClass() {
    CoRegisterClassObject(classId(), makeObject<TypedFactory>().get(), QStringLiteral("Kuv.TestTyped.1"));
}

const DispatchTable& TypedProbe::staticDispatchTable() {
    using C = TypedProbe;
    // The base class's table is passed as the parent, so its members stay reachable through this
    // one. Rows with a getter and a setter run code on access, which is what lets Locked and
    // Broken throw. The numbers are the DISPIDs that tests pass to get().
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DTestTyped"), {
        property<&C::m_long>(1, "LongValue").help("Целое"),
        property<&C::m_short>(2, "ShortValue"),
        property<&C::m_float>(3, "FloatValue"),
        property<&C::m_double>(4, "DoubleValue"),
        property<&C::m_text>(5, "Text").help("Текст"),
        property<&C::m_flag>(6, "Flag"),
        property<&C::m_word>(7, "WordValue"),
        property<&C::m_dword>(8, "DwordValue"),
        property<&C::m_big>(9, "Big"),
        property<&C::m_ubig>(10, "UBig"),
        property<&C::GetInt, &C::SetInt>(11, "IntValue"),
        property<&C::GetUInt, &C::SetUInt>(12, "UintValue"),
        property<&C::m_frameColor>(13, "FrameColor"),
        property<&C::m_graphColors>(14, "GraphColors"),
        property<&C::m_colorAdjustment>(15, "ColorAdjustment"),
        property<&C::GetLocked, &C::SetLocked>(16, "Locked"),
        property<&C::GetBroken, &C::SetBroken>(17, "Broken"),
    });
    return t;
}

int TypedProbe::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Типы")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Типы"));
    struct Pin { std::int32_t kind, type, valueKind; float y; };
    // Contact numbers come from the order of the rows, starting at 1, so a row inserted in the
    // middle renumbers those after it. Outputs sit at x = 1 and inputs at x = 0: the fifth row,
    // OUT_MANAGE, becomes contact 5 at (1.0, 0.6).
    const Pin pins[] = {
        {CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, 0.2f},  {CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, 0.2f},
        {CONTACT_INPUT, IN_BOOL, VALUE_LONG, 0.4f},     {CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, 0.4f},
        {CONTACT_OUTPUT, OUT_MANAGE, VALUE_LONG, 0.6f}, {CONTACT_INPUT, IN_MANAGE, VALUE_LONG, 0.6f},
        {CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, 0.8f},    {CONTACT_INPUT, IN_STRING, VALUE_TEXT, 0.8f},
    };
    std::int32_t n = 0;
    for (const Pin& p : pins) {
        ++n;
        AddContact(n, QStringLiteral("К%1").arg(n), QString(), p.kind == CONTACT_OUTPUT ? 1.0f : 0.0f, p.y, p.kind,
                   p.type, p.valueKind, true, false, false);
    }
    return 0;
}

std::int32_t TypedProbe::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                        std::int32_t partnerContact) {
    // The refusal comes first, so a refused connection is neither recorded nor counted.
    if (refuseConnection) throw DispatchException(QStringLiteral("refused"));
    connections.push_back({ownContact, partnerWnd, partnerContact});
    ++connectionCalls;
    return CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
}

std::int32_t TypedProbe::PostRunFromScada(std::int32_t pass) {
    // Recorded before the base class runs, so the list shows the order in which probes were
    // entered.
    postRunOrder.push_back(this);
    return CKuvBasicOle::PostRunFromScada(pass);
}

LRESULT TypedProbe::OnRemoveLink(WPARAM w, LPARAM l) {
    removals.emplace_back(std::int32_t(w), std::int32_t(l));
    return CKuvBasicOle::OnRemoveLink(w, l);
}

void TypedProbe::SetLocked(std::int32_t v) {
    // Throws before the assignment, so the old value is kept.
    if (m_lockedRefuses) throw DispatchException(QStringLiteral("locked"));
    m_locked = v;
}

std::int32_t TypedProbe::GetBroken() const {
    if (m_broken) throw DispatchException(QStringLiteral("broken"));
    return 7;
}

TypedProbe* typedProbe(const CCommon& common, std::int32_t index) {
    // Null both for a record without a live control and for a component of another class.
    return dynamic_cast<TypedProbe*>(common.GetLiveComponentWnd(index));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that can't be opened and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write counts as a failure, and previous content is dropped on opening.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray withoutProjectGuid(QByteArray text) {
    static const QRegularExpression re(QStringLiteral("ProjectGUID=\"[^\"]*\""));
    // The attribute stays and only its value is blanked: ProjectGUID="ab-1" becomes
    // ProjectGUID="". Texts that differ in nothing but this GUID then compare equal.
    return QString::fromUtf8(text).replace(re, QStringLiteral("ProjectGUID=\"\"")).toUtf8();
}

// ---- fixture ----------------------------------------------------------------------------------

void HostCoreTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    registerComponentModule(QStringLiteral("KuvSum"));
    registerComponentModule(QStringLiteral("KuvLogarithm"));
    TypedProbe::registerClass();
    TypedProbe::connectionCalls = 0;
    TypedProbe::postRunOrder.clear();
    // Each object refers to the one made before it, so the order of creation is fixed.
    services = std::make_unique<RecordingServices>();
    common = std::make_unique<CCommon>(services.get());
    common->m_programFolder = dir.path();
    file = std::make_unique<ProjectFile>(*common);
}

void HostCoreTest::TearDown() {
    // Released in the reverse order of creation, so that nothing outlives what it refers to.
    // Pending events are processed last, which keeps work posted during destruction out of the
    // next test.
    file.reset();
    common.reset();
    services.reset();
    processPending();
}

std::int32_t HostCoreTest::addPage(const QString& name) { return services->NewHiddenPage(*common, name); }

std::int32_t HostCoreTest::drop(const QString& progId, std::int32_t page, bool design, std::int32_t x, std::int32_t y,
                                bool pair) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId.toStdString();
    common->m_pendingInsert.clsid = clsid;
    // With pair both flags are set and the design argument has no effect; otherwise exactly one is
    // set, so design = true gives inOperate false and inDesign true.
    common->m_pendingInsert.inOperate = pair || !design;
    common->m_pendingInsert.inDesign = pair || design;
    const PageInfo& p = common->m_pages[std::size_t(page)];
    if (pair) {
        // The operator record is created first and its index is discarded; callers get the index
        // of the design record.
        common->CreateDroppedComponent(false, p.operate, x, y, 0, 0, 0);
        return common->CreateDroppedComponent(false, p.design, x, y, 1, 0, 0);
    }
    return common->CreateDroppedComponent(false, design ? p.design : p.operate, x, y, design ? 1 : 0, 0, 0);
}

ReadResult HostCoreTest::readText(const QByteArray& xml, const QString& name) {
    const QString p = path(name);
    // ReadProject takes a path, so the text has to pass through a file in the test's folder.
    EXPECT_TRUE(writeFile(p, xml));
    return file->ReadProject(p);
}

Variant HostCoreTest::get(std::int32_t index, DISPID id) const {
    Variant v;
    if (Control* c = control(index)) getProperty(c, id, &v);
    return v;
}

// Returns ascending positions in m_components, which hold only until that list changes.
std::vector<std::int32_t> HostCoreTest::records(const QString& progId, bool operate) const {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < common->m_components.size(); ++i) {
        const ComponentInfo& r = common->m_components[i];
        if (r.progId == progId && r.isOperatorView == operate) out.push_back(std::int32_t(i));
    }
    return out;
}

} // namespace kuv::test
