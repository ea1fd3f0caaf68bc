/*
 * Drives plug-in modules through the class registry from end to end: a module is loaded by path
 * and registers its class and type library, then objects are created by ProgID or class id and
 * used through IDispatch. ClassRegistry is one shared instance backed by a file, so what a test
 * registers stays there until it is unregistered or replaced. Failure cases compare the bytes of
 * that file before and after, and lookups are repeated after changes to show that no stale answer
 * is given. The command-line tool is run as a separate process and judged by its exit code and
 * output.
 */
#include <kuv/events.h>
#include <kuv/module.h>

#include "test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <QProcess>

using namespace kuv;

namespace {

// The error text is filled by the load alone. A failure inside registerServer comes back as a bare
// code, so callers that check a message can do so for load failures only.
HRESULT registerModule(const QString& path, QString* error = nullptr) {
    std::shared_ptr<Module> m;
    HRESULT hr = Module::load(path, &m, error);
    if (FAILED(hr)) return hr;
    return m->registerServer();
}

// Unregistering goes through the module's own code, so the library must still be loadable at this
// path. A class whose file is gone has to be removed through ClassRegistry instead.
HRESULT unregisterModule(const QString& path) {
    std::shared_ptr<Module> m;
    HRESULT hr = Module::load(path, &m, nullptr);
    if (FAILED(hr)) return hr;
    return m->unregisterServer();
}

// An unreadable file and an empty one both give an empty array. A caller comparing two snapshots
// must first check that the earlier one is not empty, or the comparison could pass without a
// registry.
QByteArray registryBytes() {
    QFile f(ClassRegistry::instance().filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps what the object fires, in order. Event 1 becomes text from its two arguments, so 3 and
// "тест" are stored as "3 тест"; event 2 is answered before it is stored with an empty string;
// other ids are dropped.
struct Sink : IEventSink {
    std::vector<std::pair<DISPID, QString>> events;
    void OnEvent(std::int32_t, DISPID id, DispParams& p) override {
        if (id == 1) events.emplace_back(id, QStringLiteral("%1 %2").arg(p[0].i4()).arg(p[1].bstr()));
        if (id == 2) {
            // The answer goes into the variable the argument refers to, not into the argument
            // itself. The object then returns it from method 5, where the test looks for 77.
            p[0].assignThroughRef(Variant(std::int32_t(77)));
            events.emplace_back(id, QString());
        }
    }
};

} // namespace

TEST(ModulePath, RegisterCreateCallFireUnregister) {
    const QString path = test::testModule(QStringLiteral("KuvTestObject"));
    ASSERT_EQ(registerModule(path), S_OK);

    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("kuv.testobject.1"), &clsid), S_OK) << "ProgIDs are case-insensitive";
    QString progId;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    // The reverse lookup gives the spelling the module registered, not the lower-case one used to
    // find the class.
    EXPECT_EQ(progId, QStringLiteral("Kuv.TestObject.1"));
    // The record is kept to the end of the test, because its libid is needed after the class is
    // gone to check that the type library went too.
    auto rec = ClassRegistry::instance().findClass(clsid);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Тестовый объект"));
    EXPECT_TRUE(ClassRegistry::instance().findTypeLib(rec->libid));

    ComPtr<IDispatch> obj;
    QString error;
    ASSERT_EQ(CoCreateInstance(QStringLiteral("KUV.TESTOBJECT.1"), &obj, &error), S_OK) << error.toStdString();
    Variant r;
    ASSERT_EQ(getProperty(obj.get(), 1, &r), S_OK);
    EXPECT_EQ(r.i4(), 7);
    ASSERT_EQ(putProperty(obj.get(), 1, std::int32_t(11)), S_OK);
    ASSERT_EQ(getProperty(obj.get(), 1, &r), S_OK);
    EXPECT_EQ(r.i4(), 11);
    ASSERT_EQ(putProperty(obj.get(), 3, 2.0f), S_OK);
    ASSERT_EQ(getProperty(obj.get(), 9, &r), S_OK);
    EXPECT_EQ(r.i4(), 1) << "the change notification ran";
    EXPECT_EQ(putProperty(obj.get(), 9, std::int32_t(5)), DISP_E_MEMBERNOTFOUND) << "read-only";
    // Five argument types cross in one call. The result agrees with 1 + 2 + 3 for the length of
    // "abc" + 0.5 + 0.25 = 6.75, so an argument lost or out of place would show.
    ASSERT_EQ(callMethod(obj.get(), 4, &r, std::int32_t(1), std::int32_t(2), QStringLiteral("abc"), 0.5f, 0.25), S_OK);
    EXPECT_DOUBLE_EQ(r.r8(), 6.75);

    std::int32_t l = 0;
    float f = 0;
    QString s;
    // Pointers are passed as by-reference arguments. The variables start at zero and empty, so the
    // values checked below can only have been written by the call.
    ASSERT_EQ(callMethod(obj.get(), 6, &r, &l, &f, &s), S_OK);
    EXPECT_EQ(l, 42);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(s, QStringLiteral("выход"));

    ExcepInfo ex;
    Variant args[] = {Variant(std::int16_t(9)), Variant(1.0)};
    // The object's own failure arrives as the general code DISP_E_EXCEPTION, and only ex carries
    // the reason, so both are checked.
    EXPECT_EQ(invokeArgs(obj.get(), 7, DISPATCH_PROPERTYPUT, args, 2, nullptr, &ex), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.description, QStringLiteral("index out of range"));

    // The object is given the address of this local, so it is detached with Advise(nullptr, 0)
    // before the object is released.
    Sink sink;
    // The cast works only if the test program and the module agree on the type information of the
    // interface. The result is a borrowed pointer that holds no reference: it is valid only while
    // obj keeps the object alive.
    auto* d = dynamic_cast<Dispatchable*>(obj.get());
    ASSERT_NE(d, nullptr) << "platform interfaces cast across modules";
    d->Advise(&sink, 34000);
    ASSERT_EQ(callMethod(obj.get(), 5, &r, std::int32_t(3)), S_OK);
    EXPECT_EQ(r.i4(), 77) << "the sink's by-reference answer reached the object";
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].second, QStringLiteral("3 тест"));

    const TypeInfo* ti = obj->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    DISPID id;
    EXPECT_EQ(ti->GetIDsOfNames(QStringLiteral("Amplification"), &id), S_OK);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(obj->GetIDsOfNames(QStringLiteral("gain"), &id), S_OK);

    std::shared_ptr<Module> mod;
    // Loading the same path again has to reach the module that already serves obj, because the
    // count of live objects it is asked about is the one obj raised.
    ASSERT_EQ(Module::load(path, &mod, nullptr), S_OK);
    EXPECT_EQ(mod->canUnloadNow(), S_FALSE) << "an object is alive";
    // The sink is detached first, while d still points to a live object. The reset then drops the
    // reference held here, after which the module may be unloaded.
    d->Advise(nullptr, 0);
    obj.reset();
    EXPECT_EQ(mod->canUnloadNow(), S_OK);

    QString cp, cn;
    // Both start at -1, so the 0 expected in b cannot be a leftover.
    std::int32_t a = -1, b = -1;
    ASSERT_EQ(mod->getCompInfo(&cp, &cn, &a, &b), S_OK);
    EXPECT_EQ(cp, QStringLiteral("Kuv.TestObject.1"));
    EXPECT_EQ(cn, QStringLiteral("Тестовый объект"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);

    // The module is still held by mod here, so the refusals below come from the registry and not
    // from a missing library. The same unknown name gives CO_E_CLASSSTRING when it is translated
    // and REGDB_E_CLASSNOTREG when an object is created from it.
    ASSERT_EQ(unregisterModule(path), S_OK);
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.TestObject.1"), &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(QStringLiteral("Kuv.TestObject.1"), &obj, &error), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(ClassRegistry::instance().findTypeLib(rec->libid));
}

TEST(ModulePath, CountingAllocatorFillsAndReturnsToStart) {
    ASSERT_EQ(registerModule(test::testModule(QStringLiteral("KuvTestObject"))), S_OK);
    ComPtr<IDispatch> obj;
    ASSERT_EQ(CoCreateInstance(QStringLiteral("Kuv.TestObject.1"), &obj), S_OK);
    Variant r;
    ASSERT_EQ(callMethod(obj.get(), 10, &r), S_OK);
    EXPECT_GT(r.i4(), 0) << "the object itself is counted in its module";
    // The sizes run from one byte to 100000, so small and large blocks go through the same check.
    // The verdict is the returned value: S_OK alone says only that the call ran.
    for (std::int32_t size : {1, 24, 1000, 100000}) {
        ASSERT_EQ(callMethod(obj.get(), 8, &r, std::int32_t(50), size), S_OK);
        EXPECT_EQ(r.i4(), 0) << "blocks filled with 0x99 and counters back after release, size " << size;
    }
}

// A class object once taken from its module serves later creations only while the
// registry still says the same about the class.
TEST(ModulePath, CreationFollowsTheRegistryAfterTheClassWasCreated) {
    const QString path = test::testModule(QStringLiteral("KuvTestObject"));
    struct Case {
        const char* change;
        std::function<HRESULT(const CLSID&)> apply;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the module unregistered", [&](const CLSID&) { return unregisterModule(path); }, REGDB_E_CLASSNOTREG},
        {"the class unregistered", [](const CLSID& c) { return ClassRegistry::instance().unregisterClass(c); },
         REGDB_E_CLASSNOTREG},
        {"the class moved to a missing module",
         [](const CLSID& c) {
             auto rec = ClassRegistry::instance().findClass(c);
             // An absent record becomes a failure code, which the assertion on apply reports,
             // instead of being dereferenced.
             if (!rec) return E_FAIL;
             rec->modulePath = QStringLiteral("/nowhere/KuvTestObject.so");
             // Registering under the same class id replaces the record, so the class stays known
             // and only its module path is wrong. That is why this case expects CO_E_DLLNOTFOUND
             // and the other two REGDB_E_CLASSNOTREG.
             return ClassRegistry::instance().registerClass(*rec);
         },
         CO_E_DLLNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_EQ(registerModule(path), S_OK);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.TestObject.1"), &clsid), S_OK);
        ComPtr<IDispatch> obj;
        // The second creation runs when the class object has already been taken from the module,
        // which is the state the change below has to overrule.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(CoCreateInstance(clsid, &obj), S_OK);
        // Emptied so that the check after the refused creation sees what that call left, not an
        // object from the loop above.
        obj.reset();
        ASSERT_EQ(c.apply(clsid), S_OK);
        EXPECT_EQ(CoCreateInstance(clsid, &obj), c.expected);
        EXPECT_FALSE(obj);
        // Brings back the true module path or the missing record, so the class can be created
        // again and the next case starts from a working registration.
        ASSERT_EQ(registerModule(path), S_OK);
        EXPECT_EQ(CoCreateInstance(clsid, &obj), S_OK) << "registered again";
    }
}

TEST(ModulePath, RegistrationFailuresNameModuleAndStepAndKeepTheRegistry) {
    ASSERT_EQ(registerModule(test::testModule(QStringLiteral("KuvTestObject"))), S_OK);
    const QByteArray before = registryBytes();
    ASSERT_FALSE(before.isEmpty());

    // The type library is the first step, so its failure must leave the file byte for byte as it
    // was.
    EXPECT_EQ(registerModule(test::testModule(QStringLiteral("KuvTestNoTypeLib"))), SELFREG_E_TYPELIB);
    EXPECT_EQ(registryBytes(), before) << "a failed type-library step registers no class";

    EXPECT_EQ(registerModule(test::testModule(QStringLiteral("KuvTestBadClass"))), SELFREG_E_CLASS);
    EXPECT_EQ(registryBytes(), before) << "a failed class step takes back its type library";
    CLSID c;
    // The ProgID is looked up as well, since equal file bytes say nothing about records held in
    // memory.
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.TestBroken.1"), &c), CO_E_CLASSSTRING);

    QString error;
    // The file is a loadable library that lacks the required exports, hence a different code from
    // the garbage and missing files below. Those two share CO_E_DLLNOTFOUND and are told apart by
    // the text alone.
    EXPECT_EQ(registerModule(test::testModule(QStringLiteral("KuvTestNoExports")), &error), CO_E_ERRORINDLL);
    EXPECT_TRUE(error.contains(u"KuvTestNoExports.so")) << error.toStdString();
    EXPECT_TRUE(error.contains(u"export DllUnregisterServer is missing")) << error.toStdString();

    const QString garbage = test::tempHome() + QStringLiteral("/KuvGarbage.so");
    {
        // The inner block closes the file, which flushes the written bytes to disk before the load
        // reads them.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an ELF file");
    }
    EXPECT_EQ(registerModule(garbage, &error), CO_E_DLLNOTFOUND);
    EXPECT_TRUE(error.startsWith(u"KuvGarbage.so: cannot load")) << error.toStdString();
    EXPECT_EQ(registerModule(test::tempHome() + QStringLiteral("/Missing.so"), &error), CO_E_DLLNOTFOUND);
    EXPECT_TRUE(error.contains(u"no such file")) << error.toStdString();

    EXPECT_EQ(registryBytes(), before);
}

TEST(ModulePath, RegistryIsAFileThatSurvivesAReload) {
    ClassRecord r;
    r.clsid = Guid::create();
    r.progId = QStringLiteral("Kuv.Persisted.1");
    // Registration accepts a path that does not exist. The missing module shows only when an
    // object is created, at the end of this test.
    r.modulePath = QStringLiteral("/nowhere/KuvPersisted.so");
    r.displayName = QStringLiteral("Сохранённый");
    r.compInfo1 = 1;
    r.compInfo2 = 1;
    ASSERT_EQ(ClassRegistry::instance().registerClass(r), S_OK);
    // Reads the file again, so the record found next has been through writing and parsing,
    // non-Latin display name included.
    ClassRegistry::instance().reload();
    auto back = ClassRegistry::instance().findProgId(QStringLiteral("KUV.PERSISTED.1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->clsid, r.clsid);
    EXPECT_EQ(back->displayName, r.displayName);
    EXPECT_EQ(back->compInfo2, 1);

    // registering the same ProgID again replaces the record
    r.clsid = Guid::create();
    // The record now has a new class id under the old ProgID. Replacement must go by ProgID too,
    // or the count below would be 2.
    ASSERT_EQ(ClassRegistry::instance().registerClass(r), S_OK);
    int n = 0;
    for (const ClassRecord& c : ClassRegistry::instance().classes())
        if (c.progId == r.progId) ++n;
    EXPECT_EQ(n, 1);

    QString error;
    ComPtr<IDispatch> obj;
    EXPECT_EQ(CoCreateInstance(r.clsid, &obj, &error), CO_E_DLLNOTFOUND);
    EXPECT_TRUE(error.contains(u"KuvPersisted.so")) << error.toStdString();
}

TEST(Kuvregsvr, RegistersListsAndUnregisters) {
    const QString tool = test::binDir() + QStringLiteral("/kuvregsvr");
    const QString module = test::testModule(QStringLiteral("KuvTestObject"));
    // Runs the tool to its end and returns its exit code. Output is replaced on each call, not
    // appended, and a stream that is not asked for is dropped.
    auto run = [&](const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        QProcess p;
        p.start(tool, args);
        p.waitForFinished(30000);
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    QString out, err;
    ASSERT_EQ(run({module}, &out, &err), 0) << err.toStdString();
    ASSERT_EQ(run({QStringLiteral("--list")}, &out), 0);
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // Holds only if the registry the tool reads contains no other class.
    ASSERT_EQ(lines.size(), 1);
    QStringList cols = lines[0].split(u'\t');
    ASSERT_EQ(cols.size(), 6);
    EXPECT_EQ(cols[0], QStringLiteral("Kuv.TestObject.1"));
    // A class id in braces has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all.
    EXPECT_EQ(cols[1].size(), 38);
    EXPECT_TRUE(cols[2].endsWith(u"KuvTestObject.so"));
    EXPECT_EQ(cols[3], QStringLiteral("Тестовый объект"));
    EXPECT_EQ(cols[4], QStringLiteral("1"));
    EXPECT_EQ(cols[5], QStringLiteral("0"));

    EXPECT_EQ(run({test::testModule(QStringLiteral("KuvTestNoTypeLib"))}, &out, &err), 1);
    EXPECT_TRUE(err.contains(u"KuvTestNoTypeLib.so")) << err.toStdString();
    EXPECT_TRUE(err.contains(u"type library")) << err.toStdString();

    ASSERT_EQ(run({QStringLiteral("-u"), module}, &out, &err), 0) << err.toStdString();
    ASSERT_EQ(run({QStringLiteral("--list")}, &out), 0);
    EXPECT_TRUE(out.trimmed().isEmpty());
}

// Lookups by class id see every change made after an earlier lookup: in this process,
// and by another process writing the file (read again).
TEST(ClassRegistryLookup, FindClassFollowsEveryChangeAfterALookup) {
    ClassRegistry& reg = ClassRegistry::instance();
    ClassRecord rec;
    ASSERT_EQ(CoCreateGuid(&rec.clsid), S_OK);
    rec.progId = QStringLiteral("Kuv.LookupProbe.1");
    rec.modulePath = QStringLiteral("/nowhere/KuvLookupProbe.so");
    // Asks the registry anew on each call and reads the class id from rec by reference, so the one
    // helper serves all steps.
    const auto nameOf = [&]() -> QString {
        auto r = reg.findClass(rec.clsid);
        return r ? r->displayName : QStringLiteral("(none)");
    };
    // A lookup before the first registration, so a remembered miss would be caught by the first
    // step.
    EXPECT_EQ(nameOf(), QStringLiteral("(none)"));
    struct Step {
        const char* change;
        std::function<HRESULT()> apply;
        const char* name;
    };
    // The steps depend on their order: they share rec, and each starts from the registry the one
    // before left behind.
    const Step steps[] = {
        {"registered", [&] { rec.displayName = QStringLiteral("первый"); return reg.registerClass(rec); }, "первый"},
        {"registered again, changed", [&] { rec.displayName = QStringLiteral("второй"); return reg.registerClass(rec); },
         "второй"},
        {"unregistered", [&] { return reg.unregisterClass(rec.clsid); }, "(none)"},
        {"registered once more", [&] { rec.displayName = QStringLiteral("третий"); return reg.registerClass(rec); },
         "третий"},
        {"the file changed by another process and read again",
         [&] {
             QFile f(reg.filePath());
             if (!f.open(QIODevice::ReadOnly)) return E_FAIL;
             QByteArray bytes = f.readAll();
             f.close();
             // This works because the name stands in the file as plain UTF-8; otherwise nothing
             // would be replaced and the lookup would still give the old name. The new name is
             // longer, 18 bytes against 12.
             bytes.replace(QStringLiteral("третий").toUtf8(), QStringLiteral("четвёртый").toUtf8());
             if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return E_FAIL;
             f.close();
             // The write above went past the registry object, so the new name is expected only
             // after this call.
             reg.reload();
             return S_OK;
         },
         "четвёртый"},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(s.apply(), S_OK) << s.change;
        EXPECT_EQ(nameOf(), QString::fromUtf8(s.name)) << s.change;
        EXPECT_EQ(nameOf(), QString::fromUtf8(s.name)) << s.change << ", the second lookup";
    }
    EXPECT_EQ(reg.unregisterClass(rec.clsid), S_OK);
    EXPECT_EQ(nameOf(), QStringLiteral("(none)"));
}
