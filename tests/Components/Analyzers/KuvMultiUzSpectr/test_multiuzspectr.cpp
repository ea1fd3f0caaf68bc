// The narrow-band spectrum component through the test host: its contacts and
// registration, every setting reported to the host by its event, the
// properties' words and bounds, the on/off and channel inputs, the result
// delivery to the four outputs (names from the help string, bounded copies,
// private buffers in the operator view) and its persisted properties.
#include "../analyzer_rig.h"

#include <component_rig.h>

#include <UnitRecord.h>

#include <gtest/gtest.h>

#include <numeric>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.SpectrMultiUz.1");

// Every value after the first follows from its position, so the order must match the component's
// dispatch ids: ID_DATA, for example, comes out as 15 and ID_AVERAGING as 19. A name inserted in
// the middle would shift all that follow and send puts and gets to the wrong property.
enum : DISPID {
    ID_AVERAGE_TIME = 1, ID_CALC_TYPE, ID_ANALYSIS, ID_FUNCTION, ID_SCALE, ID_ACTIVATE, ID_FREQ_RANGE,
    ID_FREQ_RESOLUTION, ID_CALC_MAX, ID_CALC_SRED, ID_CALC_TIME, ID_INT_DIFF, ID_FILTER, ID_FILE_NAME, ID_DATA,
    ID_DECIMATION, ID_RESOLUTION, ID_USE_RESOLUTION, ID_AVERAGING,
};

// One fired setting: (event, value as a double).
using Fired = std::vector<std::pair<DISPID, double>>;

// GoogleTest builds a new fixture, and with it a new host, for each test, so recorded events and
// created components don't carry over from one test to the next.
class MultiUzSpectr : public ::testing::Test {
protected:
    // Must run before a test body, since each one creates the component by its program id, which
    // the module has to have registered first.
    void SetUp() override { registerComponentModule(QStringLiteral("KuvMultiUzSpectr")); }

    // The settings events (184..216) the block fired since the last clear, with their values.
    Fired settings(const TestHost::Component& c, std::int32_t* index = nullptr) {
        // Keeps the order of firing, so comparing the result with a Fired list checks order,
        // values and the absence of extra settings all at once.
        Fired out;
        for (const FiredEvent& e : host.events) {
            // The gap from 198 to 214 is left out as well, so what passes is 184 to 197, 215 and
            // 216, from this component alone.
            if (e.controlId != c.id || e.id < 184 || e.id > 216 || (e.id > 197 && e.id < 215)) continue;
            EXPECT_EQ(e.args.size(), 3u) << e.id;
            // EXPECT_EQ only records the failure and goes on, so this keeps the indexing below
            // within bounds.
            if (e.args.size() < 3) continue;
            EXPECT_EQ(e.args[0].toInt(), std::int32_t(c.wnd)) << e.id;
            // Overwritten by each event, so the caller ends up with the index of the last one; it
            // stays untouched when no setting fired.
            if (index) *index = e.args[1].toInt();
            const Variant& v = e.args[2];
            // Floats keep their fraction and all else goes through toInt, which is why a property
            // put as boolean true shows up as -1 in the expected lists.
            out.emplace_back(e.id, v.vt() == VT_R4 ? double(v.toFloat()) : double(v.toInt()));
        }
        return out;
    }
    // Expects exactly one 183 event from this component since the last clear, and returns its
    // second argument, the instance index that the settings events carry too. Returns -1 when none
    // fired, so a caller's comparison fails instead of reading an empty list.
    std::int32_t registrationOf(const TestHost::Component& c) {
        const auto fired = host.eventsOf(183, &c);
        EXPECT_EQ(fired.size(), 1u);
        return fired.empty() ? -1 : fired.front()->args.at(1).toInt();
    }
    QString text(const TestHost::Component& c, DISPID id) { return host.get(c, id).toString(); }
    // Hands over one block of floats holding all four results, with count being the total and not
    // the length of one spectrum. The descriptor only borrows the vector's storage and lives on
    // this stack frame, so it is valid for the duration of the call. Returns what the component
    // answered.
    std::int32_t deliver(const TestHost::Component& c, std::vector<float>& values, std::int32_t count) {
        unit::ArrayDescriptor d;
        d.word1 = std::uint32_t(count);
        d.data = values.data();
        Variant r;
        EXPECT_EQ(host.call(c, ID_DATA, {Variant(count), Variant::fromPointer(&d)}, &r), S_OK);
        return r.toInt();
    }
    TestHost host;
};

TEST_F(MultiUzSpectr, ContactsBuffersAndRegistrationWithEverySetting) {
    // Cleared before the component exists, so the checks below see everything it fires while being
    // created.
    host.clearEvents();
    TestHost::Component& c = host.create(kProgId, false);
    const PinSpec pins[] = {
        {1, "Канал", "Измерительный канал", 0, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Вкл/Выкл", "Включение спектра", 0, 0.5f, CONTACT_INPUT, IN_BOOL, 0, false, false},
        {3, "Запись", "Запись в файл", 0, 0.75f, CONTACT_INPUT, IN_BOOL, 0, false, false},
        {4, "{ Спектр }", "Текущий мгновенный спектр", 1, 0.2f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {5, "{ Ряд }", "Частотный ряд", 1, 0.8f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {6, "{ Макс. }", "Текущий максимальный спектр", 1, 0.4f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {7, "{ Сред. }", "Текущий средний спектр", 1, 0.6f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
    };
    expectContacts(host, c, pins);
    const auto buffers = host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, &c);
    ASSERT_EQ(buffers.size(), 4u);
    for (const FiredEvent* e : buffers) EXPECT_EQ(e->args.at(2).toInt(), 125000);
    // 183 comes after the buffers, then every setting, so the host's defaults never stand.
    std::vector<DISPID> order;
    // Lets through the event ids 140 and 183 and everything from 184 up, leaving other events out
    // so that positions in the list can be compared.
    for (const FiredEvent& e : host.events)
        if (e.controlId == c.id && (e.id == 140 || e.id == 183 || e.id >= 184)) order.push_back(e.id);
    // An assertion, not an expectation, because order[4] is read next.
    ASSERT_GE(order.size(), 5u);
    // Position 4 means exactly four of the listed events came before the registration, matching
    // the four buffers counted above.
    EXPECT_EQ(order[4], 183);
    const std::int32_t index = registrationOf(c);
    std::int32_t settingIndex = -1;
    // The order is part of the check. 215 is absent because a new component works with the band
    // count, reported as 191, and not with the resolution. Activation is 1 here, whereas putting
    // the property to true reports -1.
    EXPECT_EQ(settings(c, &settingIndex), (Fired{{184, 1.0}, {185, 0}, {186, 100.0}, {187, 2}, {188, 1}, {189, 3},
                                                 {190, 1}, {191, 50}, {192, 2}, {193, 0}, {194, 1}, {195, 0},
                                                 {196, 0}, {197, 0}, {216, 0}}));
    EXPECT_EQ(settingIndex, index);

    // The next instance takes the next index; with the last instance gone the count starts again.
    TestHost::Component& second = host.create(kProgId, true);
    // Compared relative to the first instance, so this line doesn't depend on where the count
    // stood when the test began.
    EXPECT_EQ(registrationOf(second), index + 1);
    host.destroy(c);
    host.destroy(second);
    host.clearEvents();
    TestHost::Component& third = host.create(kProgId, true);
    EXPECT_EQ(registrationOf(third), 0);
    EXPECT_TRUE(listedRegistrations().contains(kProgId));
}

TEST_F(MultiUzSpectr, SettersReportTheirEventsWithWordsAndBounds) {
    TestHost::Component& c = host.create(kProgId, false);
    // One row is a put, the text read back and the exact list of settings it must fire; an empty
    // list means the put has to stay silent.
    struct Case {
        DISPID id;
        Variant put;
        QString get;         // the getter's text afterwards (empty: not a text property)
        Fired fired;
    };
    // All rows run on one component in this order, so each starts from the state the earlier ones
    // left. An unknown calculation type gives 2 even though 3 was set just before, so it falls
    // back and doesn't keep the old choice. Decimation is reported as a whole power of ten: 1000
    // gives 3, while 30 has a logarithm of about 1.48, gives 1 and reads back as 10. Calculation
    // time is held between 10 and 100000. The row that switches the resolution on must stay ahead
    // of the last two, which depend on it.
    const Case cases[] = {
        {ID_AVERAGE_TIME, Variant(2.5f), {}, {{184, 2.5}}},
        {ID_CALC_TYPE, Variant(QStringLiteral("Пиковое значение")), QStringLiteral("Пиковое значение"), {{187, 3}}},
        {ID_CALC_TYPE, Variant(QStringLiteral("peak")), QStringLiteral("Среднее квадратичное"), {{187, 2}}},
        {ID_ANALYSIS, Variant(QStringLiteral("Быстрое ПФ")), QStringLiteral("Быстрое ПФ"), {{188, 0}}},
        {ID_ANALYSIS, Variant(QStringLiteral("FFT")), QStringLiteral("Быстрое ПФ"), {{188, 0}}},
        {ID_FUNCTION, Variant(QStringLiteral(" Блэкмана-Наталла ")), QStringLiteral("Блэкмана-Наталла"), {{189, 11}}},
        {ID_FUNCTION, Variant(QStringLiteral("Hann")), QStringLiteral("Хэмминга"), {{189, 3}}},
        {ID_SCALE, Variant(QStringLiteral("Линейный")), QStringLiteral("Линейный"), {{190, 0}}},
        {ID_SCALE, Variant(QStringLiteral("dB")), QStringLiteral("Линейный"), {{190, 0}}},
        {ID_ACTIVATE, Variant(false), {}, {{194, 0}}},
        {ID_ACTIVATE, Variant(true), {}, {{194, -1}}},
        {ID_FREQ_RESOLUTION, Variant(QStringLiteral("62.5")), QStringLiteral("62.500000"), {{191, 62}}},
        {ID_FREQ_RESOLUTION, Variant(QStringLiteral("63")), QStringLiteral("50.000000"), {{191, 0}}},
        {ID_FREQ_RESOLUTION, Variant(QStringLiteral("125000")), QStringLiteral("125000.000000"), {{191, 125000}}},
        {ID_CALC_MAX, Variant(true), {}, {{195, -1}}},
        {ID_CALC_SRED, Variant(true), {}, {{196, -1}}},
        {ID_CALC_TIME, Variant(5.0f), {}, {{186, 10.0}}},
        {ID_CALC_TIME, Variant(200000.0f), {}, {{186, 100000.0}}},
        {ID_INT_DIFF, Variant(QStringLiteral("Интегрирование")), QStringLiteral("Интегрирование"), {{192, 3}}},
        {ID_INT_DIFF, Variant(QStringLiteral("x")), QStringLiteral("Без обработки"), {{192, 2}}},
        {ID_FILTER, Variant(true), {}, {{197, -1}}},
        {ID_FILE_NAME, Variant(QStringLiteral("a.dtu")), QStringLiteral("a.dtu"), {}},
        {ID_DECIMATION, Variant(QStringLiteral("1000")), QStringLiteral("1000"), {{185, 3}}},
        {ID_DECIMATION, Variant(QStringLiteral("30")), QStringLiteral("10"), {{185, 1}}},
        // No logarithm of a number that is not positive: nothing changes.
        {ID_DECIMATION, Variant(QStringLiteral("0")), QStringLiteral("10"), {}},
        {ID_DECIMATION, Variant(QStringLiteral("-100")), QStringLiteral("10"), {}},
        {ID_RESOLUTION, Variant(2.5f), {}, {}},   // not reported while the band count is in use
        {ID_AVERAGING, Variant(QStringLiteral("экспоненциальное")), QStringLiteral("экспоненциальное"), {{216, 1}}},
        {ID_AVERAGING, Variant(QStringLiteral("линейное")), QStringLiteral("линейное"), {{216, 0}}},
        {ID_AVERAGING, Variant(QStringLiteral("other")), QStringLiteral("линейное"), {{216, 0}}},
        {ID_FREQ_RANGE, Variant(QStringLiteral("x")), QString(), {}},
        {ID_USE_RESOLUTION, Variant(true), {}, {}},
        // With the resolution in use the reverse holds.
        {ID_FREQ_RESOLUTION, Variant(QStringLiteral("400")), QStringLiteral("400.000000"), {}},
        {ID_RESOLUTION, Variant(0.5f), {}, {{215, 0.5}}},
    };
    for (const Case& k : cases) {
        host.clearEvents();
        // Unknown words and out-of-range numbers must still return S_OK: the component corrects or
        // ignores them and doesn't fail the put.
        ASSERT_EQ(host.put(c, k.id, k.put), S_OK) << k.id;
        EXPECT_EQ(settings(c), k.fired) << k.id << " " << k.put.toString().toStdString();
        // A default-constructed QString is null, which marks rows without a text check. The
        // frequency range is named separately because its expected text is itself empty and would
        // otherwise be skipped.
        if (!k.get.isNull() || k.id == ID_FREQ_RANGE) EXPECT_EQ(text(c, k.id), k.get) << k.id;
    }
    // The getter returns the bounded value, not the 200000 that was put.
    EXPECT_FLOAT_EQ(host.get(c, ID_CALC_TIME).toFloat(), 100000.0f);
    EXPECT_FLOAT_EQ(host.get(c, ID_RESOLUTION).toFloat(), 0.5f);
}

TEST_F(MultiUzSpectr, OnOffInputReportsOneOrMinusOneForAnyNonzeroValue) {
    TestHost::Component& c = host.create(kProgId, false);
    host.clearEvents();
    // Stopped: stored only.
    sendWord(c, 2, 0, VT_KUV_LONG);
    EXPECT_TRUE(settings(c).empty());
    host.runMode(c, true);
    struct Case { std::int32_t word, type; double reported; };
    // The type says how the word's bits are to be read. 0.25 must give 1, so the sign is taken
    // from the float itself; cutting it to an integer first would give 0. The rows 0.25 and 5
    // follow each other and both expect an event, so a repeated state is reported again.
    const Case cases[] = {{floatBits(1.0f), VT_KUV_FLOAT, 1}, {floatBits(-1.0f), VT_KUV_FLOAT, -1},
                          {floatBits(0.0f), VT_KUV_FLOAT, 0}, {floatBits(0.25f), VT_KUV_FLOAT, 1},
                          {5, VT_KUV_LONG, 1}, {-7, VT_KUV_LONG, -1}, {0, VT_KUV_LONG, 0}};
    for (const Case& k : cases) {
        host.clearEvents();
        sendWord(c, 2, k.word, k.type);
        EXPECT_EQ(settings(c), (Fired{{194, k.reported}})) << k.word;
    }
}

TEST_F(MultiUzSpectr, ChannelInputReportsTheChannelsPosition) {
    TestHost::Component& c = host.create(kProgId, false);
    host.pushChannels(c, {{QStringLiteral("Вход 1"), 11, QStringLiteral("В"), 1000, 1},
                          {QStringLiteral("Вход 2"), 12, QStringLiteral("g"), 2000, 1}});
    host.clearEvents();
    // The name is matched without regard to case and the closing semicolon is not part of it. The
    // reported value is the zero-based place in the pushed list, so the second channel gives 1 and
    // not the 12 listed with it.
    host.sendText(c, 1, QStringLiteral("вход 2;"));
    EXPECT_EQ(settings(c), (Fired{{193, 1}}));
    // A name the list lacks changes nothing and reports nothing.
    host.clearEvents();
    host.sendText(c, 1, QStringLiteral("Нет;"));
    EXPECT_TRUE(settings(c).empty());
    // The write input's name reaches no program: nothing is reported either.
    host.runMode(c, true);
    host.put(c, ID_FILE_NAME, Variant(QStringLiteral("/tmp/kuv_multiuz/spectr.dtu")));
    host.clearEvents();
    sendWord(c, 3, 1, VT_KUV_LONG);
    EXPECT_TRUE(settings(c).empty());
}

TEST_F(MultiUzSpectr, ResultsGoToTheFourOutputsUnderTheirNames) {
    // The same expectations run in both views, since the source of the output buffers must not
    // change what is delivered.
    for (bool operate : {false, true}) {
        SCOPED_TRACE(operate ? "operate view (private buffers)" : "design view (lent buffers)");
        TestHost::Component& c = host.create(kProgId, operate);
        // Each pair joins an output contact to a probe pin, so contact 5, the frequency series,
        // arrives on pin 4.
        Rig r = withProbe(host, c, {{4, 2}, {5, 4}, {6, 6}, {7, 8}});
        // The empty part between two semicolons must not use up a name: the mean spectrum still
        // gets the third word and the frequency series the fourth.
        host.put(c, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("Мгн;Макс;;Сред;Частоты")));
        const std::int32_t n = 6;
        std::vector<float> values(4 * n);
        // The 24 values run from 1 to 24 without repeats, so a wrong offset shows up: the series
        // is 1 to 6, the instant spectrum 7 to 12, the maximum 13 to 18 and the mean 19 to 24.
        std::iota(values.begin(), values.end(), 1.0f);
        // Not running: nothing.
        deliver(c, values, 4 * n);
        EXPECT_TRUE(r.sink->received.empty());
        host.runMode(c, true);
        EXPECT_EQ(deliver(c, values, 4 * n), 0);
        // Stops the test here if a delivery is absent, because the loop below indexes four
        // entries.
        ASSERT_EQ(r.sink->received.size(), 4u);
        struct Want { std::int32_t pin; const char* name; std::int32_t first; };
        // Frequency series to { Ряд }, then the instant, maximum and mean spectra.
        const Want want[] = {{4, "Частоты", 0}, {2, "Мгн", n}, {6, "Макс", 2 * n}, {8, "Сред", 3 * n}};
        for (std::size_t k = 0; k < 4; ++k) {
            const Received& got = r.sink->received[k];
            EXPECT_EQ(got.pin, want[k].pin);
            EXPECT_EQ(got.text, QString::fromUtf8(want[k].name));
            EXPECT_EQ(got.type, ARRAY_FLOAT);
            EXPECT_EQ(got.floats, std::vector<float>(values.begin() + want[k].first, values.begin() + want[k].first + n));
        }
        // A count that is no multiple of 4, or none: dropped.
        r.sink->clear();
        deliver(c, values, 4 * n - 1);
        deliver(c, values, 0);
        EXPECT_TRUE(r.sink->received.empty());
        // Off: dropped, and the host is told again.
        host.put(c, ID_ACTIVATE, Variant(false));
        // Putting the property fires 194 itself, so the list is cleared after it; the one event
        // found below then comes from the delivery.
        host.clearEvents();
        deliver(c, values, 4 * n);
        EXPECT_TRUE(r.sink->received.empty());
        EXPECT_EQ(settings(c), (Fired{{194, 0}}));
        host.put(c, ID_ACTIVATE, Variant(true));
        host.destroy(*r.sinkComponent);
        host.destroy(c);
    }
}

TEST_F(MultiUzSpectr, AnOversizedResultIsCutToTheBuffersRoom) {
    TestHost::Component& c = host.create(kProgId, true);   // private buffers of 125000 floats
    Rig r = withProbe(host, c, {{4, 2}, {7, 8}});
    host.runMode(c, true);
    // Each of the four parts is longer than a buffer by 5000 floats, so every copy has to be cut.
    const std::int32_t n = 130000;
    std::vector<float> values(4 * std::size_t(n));
    // Integer division fills each part with its own number from 0 to 3, so any sample tells which
    // part it was copied from. Index 125000 still holds 0, which is how a start computed from the
    // cut length would be noticed.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i / std::size_t(n));
    deliver(c, values, 4 * n);
    // Only contacts 4 and 7 are joined to the probe, so the instant spectrum comes first and the
    // mean second.
    ASSERT_EQ(r.sink->received.size(), 2u);
    for (const Received& got : r.sink->received) EXPECT_EQ(got.floats.size(), 125000u);
    EXPECT_EQ(r.sink->received[0].floats.front(), 1.0f);   // the instant spectrum starts at n, not at 125000
    EXPECT_EQ(r.sink->received[1].floats.back(), 3.0f);
}

TEST_F(MultiUzSpectr, PersistedPropertiesAndAnUncheckedBandIndex) {
    TestHost::Component& c = host.create(kProgId, false);
    host.put(c, ID_DECIMATION, Variant(QStringLiteral("100")));
    host.put(c, ID_AVERAGE_TIME, Variant(3.0f));
    host.put(c, ID_RESOLUTION, Variant(1.5f));
    host.put(c, ID_CALC_TYPE, Variant(QStringLiteral("Спектральная мощность")));
    host.put(c, ID_FREQ_RESOLUTION, Variant(QStringLiteral("400")));
    host.put(c, ID_ANALYSIS, Variant(QStringLiteral("Быстрое ПФ")));
    host.put(c, ID_USE_RESOLUTION, Variant(true));
    host.put(c, ID_ACTIVATE, Variant(false));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    // A property absent from the bag is recorded as a failure and replaced by an empty Variant, so
    // the remaining checks still run.
    auto stored = [&](const char* name) {
        const Variant* v = bag.find(QString::fromUtf8(name));
        EXPECT_TRUE(v) << name;
        return v ? *v : Variant();
    };
    // List-like settings are stored as indexes and not as their texts: decimation 100 is saved as
    // 2, and the 400 band count as 6. The names are looked up exactly as written, so their
    // spelling is part of the stored format.
    EXPECT_EQ(stored("Частотный диапазон").toInt(), 2);
    EXPECT_FLOAT_EQ(stored("Усреднение").toFloat(), 3.0f);
    EXPECT_FLOAT_EQ(stored("Разрешение").toFloat(), 1.5f);
    EXPECT_EQ(stored("Тип представления расчета").toInt(), 1);
    EXPECT_EQ(stored("Частотное разрешение").toInt(), 6);
    EXPECT_EQ(stored("Тип анализа").toInt(), 0);
    EXPECT_EQ(stored("Использовать разрешнение").boolVal() != 0, true);
    EXPECT_EQ(stored("Состояние").boolVal() != 0, false);
    EXPECT_FALSE(bag.contains(QStringLiteral("Окно")));

    TestHost::Component& other = host.create(kProgId, false);
    // The saved bag is reused with two changes: a band index beyond the list and a channel
    // position, so the load below meets both good and unusable values.
    bag.set(QStringLiteral("Частотное разрешение"), Variant(std::int32_t(99)));
    bag.set(QStringLiteral("Канал"), Variant(std::int32_t(4)));
    host.clearEvents();
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    // The loaded settings reach the registration; the resolution stands for the band count.
    const Fired fired = settings(other);
    // Each expected pair is searched for on its own, so these checks don't depend on the order or
    // on what else the load reports.
    EXPECT_NE(std::find(fired.begin(), fired.end(), std::pair<DISPID, double>{193, 4}), fired.end());
    EXPECT_NE(std::find(fired.begin(), fired.end(), std::pair<DISPID, double>{215, 1.5}), fired.end());
    EXPECT_NE(std::find(fired.begin(), fired.end(), std::pair<DISPID, double>{194, 0}), fired.end());
    EXPECT_EQ(text(other, ID_DECIMATION), QStringLiteral("100"));
    // The same text that an unknown band count gives when put through the property.
    EXPECT_EQ(text(other, ID_FREQ_RESOLUTION), QStringLiteral("50.000000"));   // index 99 is not read
    EXPECT_EQ(host.get(other, ID_ACTIVATE).toInt(), 0);
}

} // namespace
