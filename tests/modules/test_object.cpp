// A small dispatch object built the way every component module is built.
// KUV_TEST_VARIANT: 0 a good module, 1 without type library, 2 with a class that cannot register.
#include <kuv/dispatch_table.h>
#include <kuv/events.h>
#include <module_state.h>

namespace {

class TestObject : public kuv::Dispatchable {
    KUV_DECLARE_DISPATCH()
public:
    // Constructor and destructor report to the module in pairs, whichever way the object is made.
    TestObject() { kuv::module::objectCreated(); }
    ~TestObject() override { kuv::module::objectDestroyed(); }

    std::int32_t m_value = 7;
    float m_gain = 1.0f;
    std::int32_t m_gainChanges = 0;
    QString m_name = QStringLiteral("объект");
    double m_weights[4] = {0, 0, 0, 0};

    QString GetName() const { return m_name; }
    void SetName(const QString& n) { m_name = n; }
    // Bound to Gain in the table below; the count can be read from outside as GainChanges, which
    // has no setter.
    void OnGainChanged() { ++m_gainChanges; }

    // Takes five arguments of mixed types and lets each one change the result, the text by its
    // length: (1, 2, "abc", 0.5, 0.25) gives 6.75.
    double Sum5(std::int32_t a, std::int32_t b, const QString& s, float f, double d) {
        return a + b + s.size() + f + d;
    }
    // Fires event 1 (long, text) and event 2 with a by-reference long the sink answers.
    std::int32_t Fire(std::int32_t n) {
        fireEvent(1, n, QStringLiteral("тест"));
        // Stays -1 unless a sink writes through the pointer before fireEvent returns, so -1 also
        // means that nobody answered.
        std::int32_t answer = -1;
        fireEvent(2, &answer);
        return answer;
    }
    // Writes through all three pointers without a check, so the caller must supply each of them.
    void Outs(std::int32_t* l, float* f, QString* s) { *l = 42; *f = 2.5f; *s = QStringLiteral("выход"); }
    // Reading outside 0..3 gives 0.0, while writing there throws DISP_E_BADINDEX.
    double GetWeight(std::int16_t i) const { return i >= 0 && i < 4 ? m_weights[i] : 0.0; }
    void SetWeight(std::int16_t i, double v) {
        if (i < 0 || i >= 4) throw kuv::DispatchException(QStringLiteral("index out of range"), kuv::DISP_E_BADINDEX);
        m_weights[i] = v;
    }
    // Allocates n blocks of size bytes, checks the fill and frees them; returns
    // the counters' change after release (blocks * 1000000 + bytes), 0 when clean.
    std::int32_t AllocCheck(std::int32_t n, std::int32_t size) {
        std::int32_t b0 = kuv::module::allocBlocks(), s0 = kuv::module::allocBytes();
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < n; ++i) blocks.push_back(new unsigned char[std::size_t(size)]);
        // Nothing has written to the blocks yet, so the 0x99 bytes have to come from the allocator
        // itself.
        for (unsigned char* b : blocks)
            for (int i = 0; i < size; ++i)
                if (b[i] != 0x99) return -1;
        // The rise may be more than n, since the vector's own storage can be counted too.
        if (kuv::module::allocBlocks() - b0 < n) return -2;
        for (unsigned char* b : blocks) delete[] b;
        // Deleting a null pointer must leave the counters as they are.
        unsigned char* none = nullptr;
        delete[] none;
        // Gives back the vector's own storage before the final reading, which would otherwise
        // count it as still in use.
        blocks.clear();
        blocks.shrink_to_fit();
        // Two blocks of 10 bytes left over would give 2 * 1000000 + 20 = 2000020.
        return (kuv::module::allocBlocks() - b0) * 1000000 + (kuv::module::allocBytes() - s0);
    }
    std::int32_t AllocBlocks() const { return kuv::module::allocBlocks(); }
};

// Built on the first call and shared by all instances. The numbers are the ids callers use, and
// the event ids 1 and 2 with their argument types must agree with the fireEvent calls in Fire().
const kuv::DispatchTable& TestObject::staticDispatchTable() {
    static const kuv::DispatchTable t(nullptr, QStringLiteral("_DKuvTestObject"), {
        kuv::property<&TestObject::m_value>(1, "Value").help("Целое значение"),
        kuv::property<&TestObject::GetName, &TestObject::SetName>(2, "Name").help("Имя"),
        kuv::property<&TestObject::m_gain, &TestObject::OnGainChanged>(3, "Gain").libname("Amplification"),
        kuv::method<&TestObject::Sum5>(4, "Sum5").params({"a", "b", "s", "f", "d"}),
        kuv::method<&TestObject::Fire>(5, "Fire"),
        kuv::method<&TestObject::Outs>(6, "Outs"),
        kuv::property<&TestObject::GetWeight, &TestObject::SetWeight>(7, "Weight"),
        kuv::method<&TestObject::AllocCheck>(8, "AllocCheck").hidden(),
        kuv::readOnlyProperty<&TestObject::m_gainChanges>(9, "GainChanges"),
        kuv::method<&TestObject::AllocBlocks>(10, "AllocBlocks").hidden(),
    }, {
        kuv::event(1, "Fired", {kuv::VT_I4, kuv::VT_BSTR}),
        kuv::event(2, "Question", {kuv::VT_BYREF | kuv::VT_I4}),
    });
    return t;
}

kuv::ComPtr<kuv::IDispatch> createTestObject() { return kuv::makeObject<TestObject>(); }

} // namespace

// KUV_TEST_VARIANT is fixed when the module is compiled. Variants 1 and 2 share the second class
// id and the "Broken" name, so only variant 0 takes the good object's identity.
KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d;
        d.name = QStringLiteral("KuvTestObject");
        d.libid = kuv::Guid::parse(QStringLiteral("{5D1E0A11-3C2B-4F7A-9E51-0B7C2D4E6F01}"));
        d.hasTypeLib = KUV_TEST_VARIANT != 1;
        kuv::ClassDefinition c;
        c.clsid = kuv::Guid::parse(KUV_TEST_VARIANT == 0 ? QStringLiteral("{5D1E0A11-3C2B-4F7A-9E51-0B7C2D4E6F02}")
                                                          : QStringLiteral("{5D1E0A11-3C2B-4F7A-9E51-0B7C2D4E6F03}"));
        c.progId = KUV_TEST_VARIANT == 0 ? QStringLiteral("Kuv.TestObject.1") : QStringLiteral("Kuv.TestBroken.1");
        c.displayName = QStringLiteral("Тестовый объект");
        c.typeName = QStringLiteral("KuvTestObject Control");
        c.compInfo1 = 1;
        c.compInfo2 = 0;
        // Variant 2 has no factory, yet the rest of its class description is filled in as usual.
        c.create = KUV_TEST_VARIANT == 2 ? nullptr : &createTestObject;
        c.table = &TestObject::staticDispatchTable;
        d.classes.push_back(c);
        return d;
    }();
    return def;
}
