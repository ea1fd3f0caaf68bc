/*
 * Drives objects through numeric dispatch ids instead of direct C++ calls. Each class binds its
 * members to ids in a static table, and the derived table names the base one as its parent, so one
 * Invoke on a Derived reaches entries of both. Arguments and results travel as Variants and are
 * converted to the parameter types on the way in. Events run the other way: Fire raises them by
 * id, and a sink attached with Advise routes them through its map by source id and event id.
 * By-reference arguments let both directions write back to the caller. The same tables also yield
 * the type information that is checked for names, order and types.
 */
#include <kuv/dispatch_table.h>
#include <kuv/events.h>

#include <gtest/gtest.h>

using namespace kuv;

namespace {

// Holds the inherited half of the table. The tests create Derived objects only, so ids 210 and 236
// succeed just when lookup continues from the derived table into this one.
class Base : public Dispatchable {
    KUV_DECLARE_DISPATCH()
public:
    QString m_caption;
    std::int32_t m_width = 0;
    std::int32_t GetWidth() const { return m_width; }
    void SetWidth(std::int32_t w) { m_width = w; }
    // Returns a value different from Derived::Own, 240 against 1240, so the result of calling id
    // 240 tells which of the two entries ran.
    std::int32_t Hidden() { return 240; }
};

// The table is a function-local static: built on the first call, once, and alive until the program
// ends. Derived's table keeps the address it gets from here, so this must go on returning the same
// long-lived object and not a temporary.
const DispatchTable& Base::staticDispatchTable() {
    static const DispatchTable t(nullptr, QStringLiteral("_DBase"), {
        property<&Base::m_caption>(210, "Caption").help("Название компонента"),
        property<&Base::GetWidth, &Base::SetWidth>(236, "Width").help("Ширина компонента"),
        method<&Base::Hidden>(240, "fillChannels").hidden(),
    }, {
        event(103, "defineView", {VT_BYREF | VT_I4}).hidden(),
    });
    return t;
}

class Derived : public Base {
    KUV_DECLARE_DISPATCH()
public:
    std::int32_t m_mode = 0;
    // Three elements, so the index of the Level property runs from 0 to 2. The tests use element
    // 1, which would differ from element 0 if the index got lost on the way.
    float m_levels[3] = {0, 0, 0};
    std::int32_t Own() { return 1240; }
    float GetLevel(std::int32_t i) const { return m_levels[i]; }
    void SetLevel(std::int32_t i, float v) { m_levels[i] = v; }
    // The first two arguments are read before they are written, so the caller's values have to
    // come in as well as go out: 41 becomes 42 and "x" becomes "out:x". The third is only written,
    // and gives back the object itself as its IDispatch.
    void Outs(std::int32_t* a, QString* b, ComPtr<IDispatch>* d) {
        *a = *a + 1;
        *b = QStringLiteral("out:") + *b;
        *d = this;
    }
    // The exception is not meant to reach the caller of Invoke: it comes back as DISP_E_EXCEPTION,
    // with this text as the description in ExcepInfo.
    void Throw() { throw DispatchException(QStringLiteral("отказ")); }
    // Five parameters of five different types, each adding to the sum, so an argument that is lost
    // or wrongly converted shows in the result. For 1, 2, "abc", 4.0 and 5.0 it is 1 + 2 + 3 + 4 +
    // 5 = 15; the text counts by its length.
    std::int32_t Five(std::int32_t a, std::int16_t b, const QString& c, float d, double e) {
        return a + b + std::int32_t(c.size()) + std::int32_t(d) + std::int32_t(e);
    }
    // Passes the address of a local with event 103, so whatever a sink writes there is in place
    // when fireEvent returns and becomes the method's result. Without a sink it stays 0. Event 103
    // is declared in the base table and event 1 in the derived one, so both levels are used. Sinks
    // see 103 before 1, and the expected logs depend on that order.
    std::int32_t Fire() {
        std::int32_t view = 0;
        fireEvent(103, &view);
        fireEvent(1, std::int32_t(5), QStringLiteral("пять"));
        return view;
    }
};

// The first argument chains this table to the base one. An id is looked for here first, which is
// why 240 finds Own. The entry for id 1 carries two names: "ModeInMap" answers name lookup on the
// object, and "Mode" is what the type information shows.
const DispatchTable& Derived::staticDispatchTable() {
    static const DispatchTable t(&Base::staticDispatchTable(), QStringLiteral("_DDerived"), {
        property<&Derived::m_mode>(1, "ModeInMap").libname("Mode").help("Режим"),
        property<&Derived::GetLevel, &Derived::SetLevel>(2, "Level"),
        method<&Derived::Outs>(3, "Outs"),
        method<&Derived::Throw>(4, "Throw"),
        method<&Derived::Five>(5, "Five"),
        method<&Derived::Own>(240, "fillChannels").hidden(),     // shadows the base's 240
        method<&Derived::Fire>(6, "Fire"),
    }, {
        event(1, "Changed", {VT_I4, VT_BSTR}),
    });
    return t;
}

} // namespace

TEST(Dispatch, PropertiesGetAndPutThroughInvoke) {
    ComPtr<Derived> o = makeObject<Derived>();
    Variant r;
    // Id 210 is not in Derived's own table; the put has to reach the entry inherited from Base.
    ASSERT_EQ(putProperty(o.get(), 210, QStringLiteral("Насос")), S_OK);
    ASSERT_EQ(getProperty(o.get(), 210, &r), S_OK);
    EXPECT_EQ(r.bstr(), QStringLiteral("Насос"));

    // The conversion rounds: 2.6 is stored as 3, where a C++ cast would give 2.
    ASSERT_EQ(putProperty(o.get(), 236, 2.6), S_OK) << "a double converts to the long property";
    EXPECT_EQ(o->m_width, 3);
    // Text that is no number is refused before the setter runs, so the width keeps its 3.
    EXPECT_EQ(putProperty(o.get(), 236, QStringLiteral("wide")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(o->m_width, 3);
    // A number that does not fit 32 bits has its own error code, apart from that of a value that
    // cannot be converted at all.
    EXPECT_EQ(putProperty(o.get(), 236, 1e20), DISP_E_OVERFLOW);

    // indexed property: the put takes the index, then the value
    ASSERT_EQ(putProperty(o.get(), 2, std::int32_t(1), 0.5f), S_OK);
    // For a get the index follows the result pointer. The value comes back as VT_R4, not widened
    // to a double, and 0.5 is exact in binary, so comparing for equality is sound.
    ASSERT_EQ(getProperty(o.get(), 2, &r, std::int32_t(1)), S_OK);
    EXPECT_EQ(r.vt(), VT_R4);
    EXPECT_EQ(r.r4(), 0.5f);

    EXPECT_EQ(getProperty(o.get(), 999, &r), DISP_E_MEMBERNOTFOUND);
    DispParams none;
    EXPECT_EQ(o->Invoke(210, DISPATCH_PROPERTYGET, none, nullptr), S_OK) << "a null result is allowed";
}

TEST(Dispatch, MethodsWithArgumentsOutsAndErrors) {
    ComPtr<Derived> o = makeObject<Derived>();
    Variant r;
    ASSERT_EQ(callMethod(o.get(), 5, &r, std::int32_t(1), std::int16_t(2), QStringLiteral("abc"), 4.0f, 5.0), S_OK);
    EXPECT_EQ(r.vt(), VT_I4);
    EXPECT_EQ(r.i4(), 15);
    // One argument where five are declared: the count is checked, and missing arguments are not
    // filled in.
    EXPECT_EQ(callMethod(o.get(), 5, &r, std::int32_t(1)), DISP_E_BADPARAMCOUNT);

    std::int32_t a = 41;
    QString b = QStringLiteral("x");
    ComPtr<IDispatch> d;
    // Pointers to plain C++ variables go in as by-reference arguments of exactly the declared
    // types, and the method's writes land in them.
    ASSERT_EQ(callMethod(o.get(), 3, &r, &a, &b, &d), S_OK);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, QStringLiteral("out:x"));
    EXPECT_EQ(d.get(), o.get());

    // a VT_BYREF|VT_VARIANT out receives the value converted
    Variant va(std::int32_t(1)), vb, vd;
    // The three targets start as a long 1, an empty Variant and another empty one. The empty text
    // is read as "", so the second ends as "out:" alone, while the first goes from 1 to 2 and the
    // third turns into a VT_DISPATCH.
    Variant args[] = {Variant::byRef(&va), Variant::byRef(&vb), Variant::byRef(&vd)};
    ASSERT_EQ(invokeArgs(o.get(), 3, DISPATCH_METHOD, args, 3, &r), S_OK);
    EXPECT_EQ(va.i4(), 2);
    EXPECT_EQ(vb.bstr(), QStringLiteral("out:"));
    EXPECT_EQ(vd.vt(), VT_DISPATCH);
    EXPECT_EQ(vd.dispatch(), o.get());

    ExcepInfo ex;
    DispParams none;
    // Calls Invoke directly because the ExcepInfo has to be handed over along with the result.
    EXPECT_EQ(o->Invoke(4, DISPATCH_METHOD, none, &r, &ex), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.description, QStringLiteral("отказ"));

    ASSERT_EQ(callMethod(o.get(), 240, &r), S_OK);
    EXPECT_EQ(r.i4(), 1240) << "the own entry shadows the base's";
}

TEST(Dispatch, ArgumentsOfTheirOwnTypeAndConvertedOnesGiveTheSameCall) {
    ComPtr<Derived> o = makeObject<Derived>();
    // Five(a I4, b I2, c BSTR, d R4, e R8) = a + b + len(c) + d + e
    struct Case {
        const char* what;
        Variant a, b, c, d, e;
        HRESULT hr;
        std::int32_t result;
    };
    // Each row after the first changes one argument of it. The number 123 turns into a text of
    // three characters, as long as "abc", so the sum stays 15. An empty Variant becomes a text of
    // length 0, giving 1 + 2 + 0 + 4 + 5 = 12. 70000 is above 32767, the largest short, and so
    // overflows.
    const Case cases[] = {
        {"every one its own type", std::int32_t(1), std::int16_t(2), QStringLiteral("abc"), 4.0f, 5.0, S_OK, 15},
        {"a long as text", QStringLiteral("1"), std::int16_t(2), QStringLiteral("abc"), 4.0f, 5.0, S_OK, 15},
        {"a short as a long", std::int32_t(1), std::int32_t(2), QStringLiteral("abc"), 4.0f, 5.0, S_OK, 15},
        {"a text as a long", std::int32_t(1), std::int16_t(2), std::int32_t(123), 4.0f, 5.0, S_OK, 15},
        {"a float as a double", std::int32_t(1), std::int16_t(2), QStringLiteral("abc"), 4.0, 5.0, S_OK, 15},
        {"a double as a float", std::int32_t(1), std::int16_t(2), QStringLiteral("abc"), 4.0f, 5.0f, S_OK, 15},
        {"the last one wrong", std::int32_t(1), std::int16_t(2), QStringLiteral("abc"), 4.0f, QStringLiteral("x"),
         DISP_E_TYPEMISMATCH, -1},
        {"a short too big", std::int32_t(1), std::int32_t(70000), QStringLiteral("abc"), 4.0f, 5.0, DISP_E_OVERFLOW, -1},
        {"an empty text", std::int32_t(1), std::int16_t(2), Variant(), 4.0f, 5.0, S_OK, 12},
    };
    for (const Case& c : cases) {
        Variant args[] = {c.a, c.b, c.c, c.d, c.e};
        Variant r(std::int32_t(-1));
        // Arguments stand in the order of the parameters, the first one first. COM's own
        // DISPPARAMS holds them reversed, so do not turn this array round.
        DispParams p{args, 5};
        EXPECT_EQ(o->Invoke(5, DISPATCH_METHOD, p, &r), c.hr) << c.what;
        EXPECT_EQ(r.vt(), VT_I4) << c.what;
        EXPECT_EQ(r.i4(), c.result) << c.what;
        // Leaving out the result must not leave out the conversion of the arguments: the same
        // errors are due as before.
        DispParams again{args, 5};
        EXPECT_EQ(o->Invoke(5, DISPATCH_METHOD, again, nullptr), c.hr) << c.what << ": without a result";
    }
    // A result of another type than a long, and a method without one: the result is replaced.
    o->m_levels[1] = 0.25f;
    // Starts with text in the result, so a call that wrote the value but kept the old type would
    // be noticed. The same is done again below for a method that returns a long.
    Variant r(QStringLiteral("старое"));
    ASSERT_EQ(getProperty(o.get(), 2, &r, std::int32_t(1)), S_OK);
    EXPECT_EQ(r.vt(), VT_R4);
    EXPECT_EQ(r.r4(), 0.25f);
    r = Variant(QStringLiteral("старое"));
    ASSERT_EQ(callMethod(o.get(), 240, &r), S_OK);
    EXPECT_EQ(r.vt(), VT_I4);
}

TEST(Dispatch, NamesAndTypeInformation) {
    ComPtr<Derived> o = makeObject<Derived>();
    DISPID id = 0;
    // The table spells it "ModeInMap"; lookup ignores case.
    ASSERT_EQ(o->GetIDsOfNames(QStringLiteral("modeinmap"), &id), S_OK);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(o->GetIDsOfNames(QStringLiteral("Mode"), &id), DISP_E_UNKNOWNNAME) << "dispatch names are the map's";

    const TypeInfo* ti = o->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    ASSERT_EQ(ti->GetIDsOfNames(QStringLiteral("Mode"), &id), S_OK) << "type information has the library's";
    EXPECT_EQ(id, 1);

    // variables: plain properties, base first, hidden ones left out
    ASSERT_EQ(ti->vars.size(), 3u);
    // The three are Caption and Width from Base, then Mode from Derived. Width counts as a
    // variable although it is bound to a getter and a setter; Level does not, because its getter
    // takes an index.
    EXPECT_EQ(ti->vars[0].name, QStringLiteral("Caption"));
    EXPECT_EQ(ti->vars[0].vt, VT_BSTR);
    EXPECT_EQ(ti->vars[0].doc, QStringLiteral("Название компонента"));
    EXPECT_EQ(ti->vars[1].name, QStringLiteral("Width"));
    // The memid is the dispatch id from the table, not the position in the list.
    EXPECT_EQ(ti->vars[1].memid, 236);
    EXPECT_EQ(ti->vars[2].name, QStringLiteral("Mode"));
    EXPECT_EQ(ti->vars[2].vt, VT_I4);

    // functions: the indexed property as get and put accessors, then methods
    std::vector<std::pair<QString, int>> funcs;
    // Reduces each function to name and kind, so one comparison covers content and order. Neither
    // of the two entries for 240 may appear, since both are hidden.
    for (const FuncDesc& f : ti->funcs) funcs.emplace_back(f.name, f.invkind);
    std::vector<std::pair<QString, int>> expected = {
        {"Level", INVOKE_PROPERTYGET}, {"Level", INVOKE_PROPERTYPUT}, {"Outs", INVOKE_FUNC},
        {"Throw", INVOKE_FUNC}, {"Five", INVOKE_FUNC}, {"Fire", INVOKE_FUNC}};
    EXPECT_EQ(funcs, expected);
    // The argument is a position in the list above, counted from 0, not a dispatch id: 4 is Five,
    // whose id is 5, and 2 further down is Outs, whose id is 3.
    const FuncDesc* five = ti->GetFuncDesc(4);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->retType, VT_I4);
    std::vector<VARTYPE> ptypes;
    for (const ParamDesc& p : five->params) ptypes.push_back(p.vt);
    // A const QString& counts as a plain VT_BSTR; only pointer parameters get VT_BYREF. The outer
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(ptypes, (std::vector<VARTYPE>{VT_I4, VT_I2, VT_BSTR, VT_R4, VT_R8}));
    const FuncDesc* outs = ti->GetFuncDesc(2);
    EXPECT_EQ(outs->params[0].vt, VT_BYREF | VT_I4);
    EXPECT_EQ(outs->params[2].vt, VT_BYREF | VT_DISPATCH);
    EXPECT_EQ(ti->GetFuncDesc(99), nullptr);

    QString name, doc;
    // Here the argument is a dispatch id again: 1 finds Mode, while the variable at position 1 is
    // Width.
    ASSERT_EQ(ti->GetDocumentation(1, &name, &doc), S_OK);
    EXPECT_EQ(doc, QStringLiteral("Режим"));
    EXPECT_EQ(ti->GetDocumentation(777, &name, &doc), TYPE_E_ELEMENTNOTFOUND);

    EXPECT_EQ(typeName(VT_BSTR), QStringLiteral("LPCOLESTR"));
    EXPECT_EQ(typeName(VT_BOOL), QStringLiteral("VARIANT_BOOL"));
    EXPECT_EQ(typeName(VT_DATE), QString());
}

namespace {

// A sink that logs each event it gets, so one list shows which handler ran, for which source and
// in what order.
class Host : public IEventSink {
public:
    std::vector<QString> log;
    // Entries are tried from the top and the first match ends the search, so the entry for the
    // single source 34005 has to stand before the range that also contains it. Handlers of a range
    // get the source id as an extra first parameter; handlers of a single source do not.
    EventSinkMap<Host> map{
        onEvent<&Host::OnFirstDefineView>(103, 34005),
        onEventRange<&Host::OnDefineView>(103, 34000, 99535),
        onEventRange<&Host::OnChanged>(1, 34000, 99535),
        onEvent<&Host::OnShadowed>(1, 34001),                 // never reached: the range entry comes first
    };
    // Writes 7 where the range handler writes 1, so the firing object's return value also tells
    // which handler ran.
    void OnFirstDefineView(std::int32_t* view) { log.push_back(QStringLiteral("first")); *view = 7; }
    void OnDefineView(std::int32_t id, std::int32_t* view) {
        log.push_back(QStringLiteral("define %1").arg(id));
        *view = 1;
    }
    void OnChanged(std::int32_t id, std::int32_t v, const QString& s) {
        log.push_back(QStringLiteral("changed %1 %2 %3").arg(id).arg(v).arg(s));
    }
    void OnShadowed(std::int32_t, const QString&) { log.push_back(QStringLiteral("shadowed")); }
    // The map reports whether an entry matched; events without one are logged here, so none goes
    // by unnoticed.
    void OnEvent(std::int32_t id, DISPID ev, DispParams& p) override {
        if (!map.dispatch(this, id, ev, p)) log.push_back(QStringLiteral("unhandled %1").arg(ev));
    }
};

} // namespace

TEST(Events, SinkMapFirstEntryWinsAndOutsReachTheFirer) {
    // Declared before the objects that get its address, so it is destroyed after them.
    Host host;
    ComPtr<Derived> a = makeObject<Derived>();
    ComPtr<Derived> b = makeObject<Derived>();
    // The second argument is the id under which the sink sees this source. 34001 matches only the
    // range for event 103, while 34005 has an entry of its own.
    a->Advise(&host, 34001);
    b->Advise(&host, 34005);
    Variant r;
    ASSERT_EQ(callMethod(a.get(), 6, &r), S_OK);
    EXPECT_EQ(r.i4(), 1) << "the sink wrote the view through the by-reference argument";
    ASSERT_EQ(callMethod(b.get(), 6, &r), S_OK);
    EXPECT_EQ(r.i4(), 7);
    // Two entries for each call of Fire, event 103 and then event 1. The third has no id because
    // the single-source handler is not given one.
    std::vector<QString> expected = {"define 34001", "changed 34001 5 пять", "first", "changed 34005 5 пять"};
    EXPECT_EQ(host.log, expected);

    ComPtr<Derived> c = makeObject<Derived>();
    c->Advise(&host, 100);            // outside every range
    host.log.clear();
    callMethod(c.get(), 6, &r);
    EXPECT_EQ(host.log, (std::vector<QString>{"unhandled 103", "unhandled 1"}));

    ComPtr<Derived> silent = makeObject<Derived>();
    ASSERT_EQ(callMethod(silent.get(), 6, &r), S_OK) << "firing without a sink does nothing";
    // With nobody to write to it, the local in Fire keeps its initial 0.
    EXPECT_EQ(r.i4(), 0);
}
