// The configuration check through the test host: its contacts, the file name
// passed in design and at run, the pulses that ask for checks, a real check of a
// configuration file against the data server's channels, devices and the unit
// service's programs, and results the block must ignore.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>
#include <Sync.h>

#include <kuv/registry.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.ConfigControl.1");
constexpr DISPID CONFIG_FILE_NAME = 1;

// Members are destroyed in reverse order, so the rig goes before the host it was made from.
// TearDown runs before either is destroyed.
class ConfigControl : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        registerComponentModule(QStringLiteral("KuvConfigControl"));
        flux::FluxConfig config;
        // All three channels sit on device type 2, number 7. That is why "device 2 7" in a
        // configuration file is found and "device 3 1" is not.
        for (const char* n : {"Давление", "Расход", "Температура"}) {
            flux::FluxChannelConfig c;
            c.name = QString::fromUtf8(n);
            c.deviceType = 2;
            c.deviceNumber = 7;
            config.channels.push_back(c);
        }
        config.channels[2].state = 4;   // not readable
        flux::FluxServer::instance().configure(config);
        // Verdicts 3 -> probe 4 and 5 -> probe 8; messages 4 and 6 -> probe 6.
        rig = makeRig(host, kProgId, {{3, 4}, {5, 8}, {4, 6}, {6, 6}});
        // Drops what creating the rig put in the journal, so the first calls() of a test holds
        // only what the test itself caused.
        units().clearJournal();
    }
    // The server and the unit service are shared by the whole process. Without this, later tests
    // would start with these three channels.
    void TearDown() override {
        units().reset();
        flux::FluxServer::instance().configure(flux::FluxConfig::builtIn());
    }
    // Flattens the journal into one line per call, such as SetParamLong 1 0 (operation, index,
    // value), and then clears it, so each use returns only what came since the last.
    std::vector<QString> calls() {
        processPending(10);
        std::vector<QString> out;
        for (const auto& e : units().journal()) {
            QString s = e.call.op;
            if (!e.call.text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(e.call.text);
            if (e.call.op.startsWith(QLatin1String("SetParam")) || e.call.op == QLatin1String("ShowProgram"))
                s += QStringLiteral(" %1 %2").arg(e.call.index).arg(e.call.value);
            // Result reads are left out, so a check that also fetches its answer still compares
            // equal to a list of commands alone.
            if (e.call.op != QLatin1String("GetResultSize") && e.call.op != QLatin1String("ReadResult")) out.push_back(s);
        }
        units().clearJournal();
        return out;
    }
    // What reached the probe: "probe pin:value" for verdicts, "pin:text" for messages.
    std::vector<QString> heard() {
        processPending(10);
        std::vector<QString> out;
        // Arrival order is kept, so expected lists also fix that a verdict comes before its
        // message.
        for (const Received& r : rig.sink->received)
            out.push_back(r.member == 256 ? QStringLiteral("%1:%2").arg(r.pin).arg(r.text)
                                          : QStringLiteral("%1:%2").arg(r.pin).arg(r.value));
        rig.sink->clear();
        return out;
    }
    // Each call rewrites the same file. WriteOnly truncates it, so nothing of a longer earlier
    // text remains, and the QFile closes on return, before the block is given the path. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value.
    QString writeFile(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("check.cfg"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        return path;
    }

    QTemporaryDir dir;
    TestHost host;
    Rig rig;
};

std::vector<QString> texts(std::initializer_list<const char*> l) {
    std::vector<QString> out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

// Splits "4:1|6:text" into "4:1" and "6:text", the form heard() returns. An empty text gives one
// empty string, not an empty list, so it cannot express that nothing was heard.
std::vector<QString> parts(const char* text) {
    const QStringList l = QString::fromUtf8(text).split(u'|');
    return {l.begin(), l.end()};
}

} // namespace

TEST_F(ConfigControl, RegistersWithItsContactsAndPassesTheFileNameAtOnce) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Проверка конфигурации оборудования"));
    auto& block = host.create(kProgId, false);
    const auto& c = announced(host, block);
    ASSERT_EQ(c.size(), 7u);
    const std::int32_t types[] = {IN_BOOL, IN_BOOL, OUT_BOOL, OUT_STRING, OUT_BOOL, OUT_STRING, IN_MANAGE};
    const char* names[] = {"Проверка", "Время", "Результат", "Сообщение", "Результат", "Сообщение", ""};
    // Contact identifiers start at 1, the arrays at 0.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(c.at(i + 1).contactType, types[i]) << i;
        EXPECT_EQ(c.at(i + 1).name, QString::fromUtf8(names[i])) << i;
    }
    EXPECT_EQ(c.at(6).description, QStringLiteral("Сообщение о состоянии каналов"));
    EXPECT_TRUE(GetDlgItem(block.wnd, 1000));
    // This second block served only for the contact list. It goes before the journal is cleared,
    // so its calls do not mix with those of the rig's block.
    host.destroy(block);
    units().clearJournal();

    ASSERT_EQ(host.put(*rig.block, CONFIG_FILE_NAME, Variant(QStringLiteral("C:\\cfg\\a.cfg"))), S_OK);
    EXPECT_EQ(calls(), texts({"SetParamText \"C:\\cfg\\a.cfg\" 0 0"})) << "in design too";
    // The name already sent in design is sent again at start, after the program has been started
    // and shown.
    host.start();
    EXPECT_EQ(calls(), texts({"StartProgram \"KuvConfigCheck\"", "ShowProgram 0 0", "SetParamText \"C:\\cfg\\a.cfg\" 0 0"}));
    struct Pulse {
        std::int32_t pin, value, type;
        const char* call;   // empty: none
    };
    // Only the raw word 1 asks for a check, whatever type it carries. 1.0f has the bits
    // 0x3F800000, so it is ignored, while the word 1 marked as a float counts. The pin number
    // becomes the parameter index.
    const Pulse pulses[] = {
        {1, 1, VT_KUV_LONG, "SetParamLong 1 0"}, {2, 1, VT_KUV_LONG, "SetParamLong 2 0"},
        {1, 2, VT_KUV_LONG, ""},                 {1, floatBits(1.0f), VT_KUV_FLOAT, ""},
        {2, 0, VT_KUV_LONG, ""},                 {1, 1, VT_KUV_FLOAT, "SetParamLong 1 0"},   // the word 1 counts
    };
    for (const Pulse& p : pulses) {
        host.sendValue(*rig.block, p.pin, p.value, p.type);
        const auto got = calls();
        if (*p.call) {
            // Only the first call is compared; others may follow it.
            ASSERT_GE(got.size(), 1u) << p.pin << " " << p.value;
            EXPECT_EQ(got[0], QString::fromUtf8(p.call));
        } else {
            EXPECT_TRUE(got.empty()) << p.pin << " " << p.value;
        }
    }
    heard();
    host.stop();
    EXPECT_EQ(calls(), texts({"StopProgram"}));
}

TEST_F(ConfigControl, TheProgramChecksTheFileAgainstTheSystem) {
    struct Case {
        const char* file;
        const char* config;    // verdict and message of the configuration check
        const char* channels;  // of the channel check
    };
    const Case cases[] = {
        {"channel Давление\nchannel Расход\n# comment\ndevice 2 7\nprogram KuvReader\n",
         "4:1|6:Конфигурация соответствует файлу", "8:1|6:Все каналы работают (2)"},
        {"channel Давление\nchannel Уровень\ndevice 3 1\nprogram нет\nmachine 1\n",
         "4:0|6:Конфигурация не соответствует: строка 5: непонятная запись \"machine 1\"; нет канала \"Уровень\"; "
         "нет устройства 3 №1; нет программы \"нет\"",
         "8:0|6:Не работают каналы: Уровень"},
        {"", "4:1|6:Конфигурация соответствует файлу", "8:0|6:Не работают каналы: Температура"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        ASSERT_EQ(host.put(*rig.block, CONFIG_FILE_NAME, Variant(writeFile(QByteArray(k.file)))), S_OK);
        host.start();
        // Discards anything the start itself sent, so the next comparison sees only the answer to
        // the pulse.
        heard();
        host.sendLong(*rig.block, 1, 1);
        EXPECT_EQ(heard(), parts(k.config));
        host.sendLong(*rig.block, 2, 1);
        EXPECT_EQ(heard(), parts(k.channels));
        host.stop();
    }
    // A file that cannot be read fails the check with the reason.
    ASSERT_EQ(host.put(*rig.block, CONFIG_FILE_NAME, Variant(dir.filePath(QStringLiteral("missing.cfg")))), S_OK);
    host.start();
    host.sendLong(*rig.block, 1, 1);
    const auto got = heard();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], QStringLiteral("4:0"));
    // Only the beginning is compared, as the text may go on with details of the failure.
    EXPECT_TRUE(got[1].startsWith(QStringLiteral("6:Конфигурация не соответствует: не удалось открыть файл конфигурации")));
}

TEST_F(ConfigControl, ResultsOfOtherTypesCodesOrSizesAreIgnored) {
    host.start();
    auto p = units().program<unit::ConfigCheckProgram>(QLatin1String(unit::kConfigCheckProgram));
    ASSERT_TRUE(p);
    // The four bytes of the number in the machine's own byte order.
    auto word = [](std::int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    struct Case {
        unit::Result result;
        const char* heard;   // empty: nothing
    };
    // A verdict needs at least four bytes: the six bytes of -1 and "xx" still give -1, while two
    // bytes give nothing. The number passes unchanged, so 7 stays 7 and is not reduced to 1. Code
    // 1 leads to probe 4 and code 3 to probe 8.
    const Case cases[] = {
        {unit::Result::withCode(3, 1, word(7)), "4:7"},
        {unit::Result::withCode(3, 3, word(-1) + "xx"), "8:-1"},
        {unit::Result::withCode(3, 1, QByteArray("ab")), ""},    // shorter than a word
        {unit::Result::withCode(3, 1, QByteArray()), ""},
        {unit::Result::withCode(3, 2, word(1)), ""},             // no verdict code
        {unit::Result::text(1, 0, QStringLiteral("код 1")), ""},
        {unit::Result::text(2, 0, QStringLiteral("каналы")), "6:каналы"},
        {unit::Result::text(0, 1, QStringLiteral("код 65536")), ""},
        {unit::Result::withCode(4, 1, word(1)), ""},
        {unit::Result::floats(6, 1, 0, {1.0f}), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.heard);
        // Results are pushed straight into the running program, which allows forms that a real
        // check would not be asked for here.
        p->pushResult(k.result);
        const auto got = heard();
        if (*k.heard) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], QString::fromUtf8(k.heard));
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}
