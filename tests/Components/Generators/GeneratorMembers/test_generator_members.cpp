// The eight single-signal generators built on the family control, each from its
// own table: identity, contacts and registration; the run-start set with the
// defaults; single sends on puts and inputs, puts within the tolerance sending
// nothing; the address rule with the 125/126 choice and the pending flag;
// SetSignal and DeleteSignal; hosted mode (the re-send, the codes of puts, no
// unit); the persisted names; the number menu and the channel report on
// contact 1 with its retry. Then what is particular to a member: the sweeps'
// duration (never a non-finite one), the noise kind and the saw type by name,
// the radio impulse's cyclic flag. Last, each member's signal as the unit plays
// it, read back from the data server sample by sample against the scipy/numpy
// reference (the noise by its RMS).
#include "../generator_rig.h"
#include "../../../outside/MeasurePrograms/GeneratorMembers/member_vectors.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

// The char pointers are borrowed, not owned: literals, or bytes kept in the static vectors inside
// members(). They must outlive the table that the tests are instantiated from. Position and value
// kind are not stored here; the contact test derives them from the place in the list and from
// type.
struct Pin {
    std::int32_t number;
    const char* name;
    const char* description;
    std::int32_t type;   // IN_SIGNAL, IN_BOOL, IN_STRING
    bool flag1 = false;
};

// A put while running and what it sends; in hosted mode the code and value of its event 151.
struct PutCase {
    // A DISPID, which is numbered apart from the contacts. On the sweeps, for instance, contact 6
    // is the cyclic flag and contact 7 the switch, while property 8 is the cyclic flag and
    // property 7 the switch.
    DISPID id;
    Variant value;
    const char* sends;
    std::int32_t code;
    float hostValue;
};

// A value on an input contact while running (a float, or a long for IN_BOOL) and what it sends.
struct InputCase {
    // isLong chooses the way in: true sends the value cast to a 32-bit integer, false sends the
    // float itself. The first entry of each member must be a float contact holding 7, because the
    // tests send a long 7 to it afterwards and expect the same result.
    std::int32_t pin;
    bool isLong;
    float value;
    const char* sends;
};

// One row of the parameterised suite. The tests lean on the order within the lists: puts.front()
// must be a float property and inputs.front() a float contact, setSignal[0] must be a number, and
// one entry of puts must be the switch-on. A new member has to keep all of this.
struct Member {
    const char* module;
    const char* progId;
    const char* display;
    const char* caption;
    std::int32_t outputValueKind;
    std::vector<Pin> pins;
    std::vector<QString> runStart;   // defaults, after the address (126, 0)
    // True when a full send also resets the pending address flag. A Number put after the run start
    // then sends nothing; where this is false, the first such put still sends (126, number) and
    // only the second is silent.
    bool clearsAddress;
    DISPID number, deviceType, serial;
    // Each value must differ from what the component holds at that moment, since an unchanged put
    // sends nothing. That is why cyclic flags, which default to 1, are put as false, and the
    // switch, which defaults to off, as true.
    std::vector<PutCase> puts;   // applied in order
    // Unlike puts, contacts send even a value that is already held, so an entry may repeat a
    // default: the saw's contact 5 gets 1 while the flag is 1, and (35, 1) is still expected.
    std::vector<InputCase> inputs;
    // Positional arguments of method 1. Their order need not be the order of the sends: the saw
    // takes the cyclic flag before the type, yet sends the type (34) before the flag (35).
    std::vector<Variant> setSignal;
    std::vector<QString> setSignalSends;   // after the address
    // The contact of the partner component that the generator's output must be linked to before
    // hosted mode finds a target. A link to any other contact gives hosted mode without events.
    std::int32_t superContact;
    std::vector<QString> resend;          // "(code, value)" of the defaults
    std::vector<const char*> persisted;   // own names in save order
    std::vector<const char*> notPersisted;

    // GoogleTest finds this friend by argument-dependent lookup and prints the module name for a
    // failing parameter instead of dumping the bytes of the struct.
    friend void PrintTo(const Member& m, std::ostream* os) { *os << m.module; }
};

// These three fix the variant type as well as the value. A value made by f is recognised by its
// VT_R4 type in the put test and gets the extra tolerance checks there; the other two are only put
// twice.
Variant f(float v) { return Variant(v); }
Variant b(bool v) { return Variant(v); }
// The source literals are Cyrillic in UTF-8, so the text must go through fromUtf8; a Latin-1
// conversion would turn each byte into a character of its own and no name would match.
Variant t(const char* s) { return Variant(QString::fromUtf8(s)); }

// No "DAC_OCX" instance is bound to a control.
bool noUnitBound() {
    // An instance that exists but is not bound passes, and so does an empty list: the check is
    // about control, not about the unit program having gone away.
    for (const auto& p : units().programs(QString::fromLatin1(kuv::unit::dac::kDacUnit)))
        if (p->isBound()) return false;
    return true;
}

// Ten significant digits keep whole numbers such as 331878 free of an exponent, and also show
// float rounding. Expected values that come from single-precision arithmetic must therefore be
// computed in single precision too.
QString num(double v) { return QString::number(v, 'g', 10); }

// The logarithmic sweep's duration as the component computes it, in single precision.
float logDuration(float start, float end, float speed) {
    // Octaves divided by octaves per minute, times 60. For 10 to 1000 at speed 1: log10(100) = 2,
    // divided by 0.30103 gives 6.644 octaves, so about 398.63 s. Doubles would differ in the later
    // digits and break the text comparison. A start of 0 makes the quotient infinite.
    return std::log10(end / start) / std::log10(2.0f) / speed * 60.0f;
}

// The first list is taken by value, so the shared table rows passed in stay unchanged while the
// copy grows.
std::vector<QString> cat(std::vector<QString> a, const std::vector<QString>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Use this constant itself for every switch-on entry in puts. The menu test finds the activation
// property by comparing the pointer, not the characters, so a literal with the same text need not
// be found.
const char* const kOn = "(256, 0) (255, 0)";
const char* const kOff = "(128, 0) (127, 0)";

// Evaluated when the suite is instantiated, before any test body runs, so it may only build plain
// data and must not touch the host, the server or the units. Each pushed Member becomes one
// instance of every TEST_P of Members.
std::vector<Member> members() {
    std::vector<Member> m;
    // The two names that close the list of saved properties. The linear sweep saves both of them
    // and the logarithmic sweep neither, which is why they are kept apart from the names the
    // sweeps share.
    const std::vector<const char*> tail = {"Номер генератора", "Серийный номер устройства"};

    // Linear and logarithmic sweeps share everything but their kind, codes and duration.
    for (int log = 0; log < 2; ++log) {
        // Six consecutive codes per sweep. Linear: level 15, cyclic 16, start 17, end 18, speed
        // 19, on 20. Logarithmic: the same from 21 to 26. The unit's own parameter indices (1, 6,
        // 2, 4, 3) are the same for both sweeps.
        const int c = log ? 21 : 15;   // the level's code; then cyclic, start, end, speed, on
        Member s;
        s.module = log ? "KuvGeneratorLogCHM" : "KuvGeneratorLinCHM";
        s.progId = log ? "Kuv.GeneratorLogCHM.1" : "Kuv.GeneratorLinCHM.1";
        s.display = log ? "Логарифмическая ЧМ" : "Линейная ЧМ";
        s.caption = log ? "Логарифмическая частотная модуляция" : "Линейная частотная модуляция";
        s.outputValueKind = 0;
        // Inputs start at 2 because contact 1 is the output. The list must stay in ascending order
        // without gaps: the contact test takes the height of a pin from its place here and expects
        // the manager contact right after the last one.
        s.pins = {{2, "Н. част.", "Начальная частота", IN_SIGNAL},
                  {3, "К. част.", "Конечная частота", IN_SIGNAL},
                  {4, "Уровень", log ? "Уровень сигнала ЛогЧМ" : "Уровень сигнала ЛинЧМ", IN_SIGNAL},
                  {5, "Скорость", "Скорость изменения сигнала", IN_SIGNAL},
                  {6, "Цикличн.", log ? "Цикличность сигнала ЛогЧМ" : "Цикличность сигнала ЛинЧМ", IN_BOOL},
                  {7, "Вкл/Выкл", "Включение генератора", IN_BOOL}};
        // The logarithmic sweep's default start 0 gives no finite duration: none is sent.
        s.runStart = seq(log ? "(0, 5) (1, 0) (6, 1000) (2, 1) (3, 1) (4, 1) (128, 0) (127, 0)"
                             : "(0, 4) (1, 0) (6, 1000) (2, 1) (3, 1) (4, 1) (7, 1000) (128, 0) (127, 0)");
        s.clearsAddress = log;
        s.number = 9, s.deviceType = 10, s.serial = 11;
        s.puts = {{3, f(50), "(1, 50)", c + 2, 50},  {4, f(2000), "(6, 2000)", c + 3, 2000},
                  {5, f(2.5f), "(2, 2.5)", c, 2.5f}, {6, f(10), "(4, 10)", c + 4, 10},
                  {8, b(false), "(3, 0)", c + 1, 0}, {7, b(true), kOn, c + 5, 1}};
        s.inputs = {{2, false, 7, "(1, 7)"}, {3, false, 7, "(6, 7)"}, {4, false, 7, "(2, 7)"},
                    {5, false, 7, "(4, 7)"}, {6, true, 1, "(3, 1)"},  {7, true, 1, kOn}};
        s.setSignal = {f(10), f(1000), f(2), f(1), Variant(std::int32_t(0))};
        // The duration, index 7, goes between the speed and the switch. Linear: (1000 - 10) / 1 =
        // 990. Logarithmic: the octave formula, about 398.63. It is spliced in as text because it
        // is the one value here that has to be calculated.
        s.setSignalSends =
            cat(seq(log ? "(0, 5) (1, 10) (6, 1000) (2, 2) (3, 0) (4, 1)"
                        : "(0, 4) (1, 10) (6, 1000) (2, 2) (3, 0) (4, 1)"),
                {QStringLiteral("(7, %1)").arg(num(log ? logDuration(10, 1000, 1) : 990.0)), "(256, 0)", "(255, 0)"});
        s.superContact = log ? 6 : 5;
        // Hosted order is start, end, level, speed, cyclic, on, with the defaults as values. For
        // the logarithmic sweep this reads (23, 0) (24, 1000) (21, 1) (25, 1) (22, 1) (26, 0). No
        // duration is among them.
        s.resend = {QStringLiteral("(%1, 0)").arg(c + 2), QStringLiteral("(%1, 1000)").arg(c + 3),
                    QStringLiteral("(%1, 1)").arg(c),     QStringLiteral("(%1, 1)").arg(c + 4),
                    QStringLiteral("(%1, 1)").arg(c + 1), QStringLiteral("(%1, 0)").arg(c + 5)};
        s.persisted = {"Начальная частота",          "Конечная частота",    "Уровень сигнала",
                       "Скорость изменения сигнала", "Цикличность сигнала", "Включен ли сигнал"};
        if (log)
            s.notPersisted = tail;
        else
            s.persisted.insert(s.persisted.end(), tail.begin(), tail.end());
        m.push_back(s);
    }

    Member noise;
    noise.module = "KuvGeneratorNoise";
    noise.progId = "Kuv.GeneratorNoise.1";
    noise.display = noise.caption = "Шум";
    noise.outputValueKind = 0;
    noise.pins = {{2, "Н. част.", "Начальная частота", IN_SIGNAL},
                  {3, "К. част.", "Конечная частота", IN_SIGNAL},
                  {4, "Уровень", "Уровень сигнала шума", IN_SIGNAL},
                  {5, "Тип", "Тип сигнала", IN_STRING},
                  {6, "Вкл/Выкл", "Включение генератора", IN_BOOL}};
    // The (256, 0) after the kind is part of this member's full send and does not mean that the
    // generator is on: with the switch off the list still ends in (128, 0) (127, 0). After
    // SetSignal (256, 0) therefore appears twice.
    noise.runStart = seq("(0, 3) (256, 0) (13, 0) (14, 1000) (12, 1) (15, 0) (128, 0) (127, 0)");
    noise.clearsAddress = false;
    noise.number = 8, noise.deviceType = 9, noise.serial = 10;
    // Unit index and hosted code run in different orders: the start is index 13 but code 12, the
    // level index 12 but code 10. The kind is put as a name and sent as its place in the list of
    // kinds, so the third name gives 2.
    noise.puts = {{3, f(50), "(13, 50)", 12, 50},
                  {4, f(2000), "(14, 2000)", 13, 2000},
                  {5, f(2.5f), "(12, 2.5)", 10, 2.5f},
                  {6, t("Розовый"), "(15, 2)", 11, 2},
                  {7, b(true), kOn, 14, 1}};
    // Contact 5 is left out because it takes a text record, which InputCase cannot express;
    // NoiseKindByName covers it.
    noise.inputs = {{2, false, 7, "(13, 7)"}, {3, false, 7, "(14, 7)"}, {4, false, 7, "(12, 7)"}, {6, true, 1, kOn}};
    noise.setSignal = {f(50), f(2000), f(2), t("Розовый")};
    noise.setSignalSends = seq("(0, 3) (256, 0) (13, 50) (14, 2000) (12, 2) (15, 2) (256, 0) (255, 0)");
    noise.superContact = 4;
    noise.resend = seq("(12, 0) (13, 1000) (10, 1) (11, 0) (14, 0)");
    // The fourth name speaks of a speed of change, but the value saved under it is the noise kind.
    // Renaming the entry would make the kind in already saved projects unreadable.
    noise.persisted = {"Начальная частота",          "Конечная частота",  "Уровень сигнала",
                       "Скорость изменения сигнала", "Включен ли сигнал", "Номер генератора",
                       "Серийный номер устройства"};
    m.push_back(noise);

    Member saw;
    saw.module = "KuvGeneratorSaw";
    saw.progId = "Kuv.GeneratorSaw.1";
    saw.display = saw.caption = "Пилообразный сигнал";
    saw.outputValueKind = 0;
    saw.pins = {{2, "Частота", "Частота пилообразного сигнала", IN_SIGNAL},
                {3, "Уровень", "Уровень пилообразного сигнала", IN_SIGNAL},
                {4, "Смещен.", "Смещение пилообразного сигнала", IN_SIGNAL},
                {5, "Цикличн.", "Цикличность пилообразного сигнала", IN_BOOL},
                {6, "Тип пилы", "Тип пилообразного сигнала", IN_SIGNAL},
                {7, "Вкл/Выкл", "Включение генератора", IN_BOOL}};
    saw.runStart = seq("(0, 11) (31, 100) (32, 1) (33, 0) (34, 0) (35, 1) (128, 0) (127, 0)");
    saw.clearsAddress = false;
    saw.number = 9, saw.deviceType = 10, saw.serial = 11;
    // The type goes in by name and out as a code: the third name gives (34, 2). Property 6 is the
    // switch here, 7 the cyclic flag and 8 the type, so the switch-on, although last in the list,
    // does not have the highest id.
    saw.puts = {{3, f(50), "(31, 50)", 51, 50},          {4, f(2.5f), "(32, 2.5)", 50, 2.5f},
                {5, f(0.5f), "(33, 0.5)", 52, 0.5f},     {7, b(false), "(35, 0)", 54, 0},
                {8, t("Треугольный"), "(34, 2)", 53, 2}, {6, b(true), kOn, 55, 1}};
    // Contact 6 takes the type as a number, not as a name, and cuts off the fraction: 1.75 gives
    // 1, where rounding would give 2.
    saw.inputs = {{2, false, 7, "(31, 7)"}, {3, false, 7, "(32, 7)"},     {4, false, 7, "(33, 7)"},
                  {5, true, 1, "(35, 1)"},  {6, false, 1.75f, "(34, 1)"}, {7, true, 1, kOn}};
    saw.setSignal = {f(50), f(2), f(0.5f), Variant(std::int32_t(0)), Variant(std::int32_t(2))};
    saw.setSignalSends = seq("(0, 11) (31, 50) (32, 2) (33, 0.5) (34, 2) (35, 0) (256, 0) (255, 0)");
    saw.superContact = 12;
    // The hosted re-send puts the cyclic flag (54) before the type (53), the reverse of the full
    // send to the unit, where 34 precedes 35.
    saw.resend = seq("(51, 100) (50, 1) (52, 0) (54, 1) (53, 0) (55, 0)");
    saw.persisted = {"Включен ли сигнал", "Частота сигнала",  "Уровень сигнала",          "Смещение сигнала",
                     "Цикличность",       "Номер генератора", "Серийный номер устройства"};
    m.push_back(saw);

    Member imp;
    imp.module = "KuvGeneratorImp";
    imp.progId = "Kuv.GeneratorImp.1";
    imp.display = imp.caption = "Импульсный сигнал";
    imp.outputValueKind = 5;
    // The last argument sets flag1 on the switch contact. The contact test compares it on every
    // pin, so leaving it out means that false is expected.
    imp.pins = {{2, "Частота", "Частота импульсного сигнала", IN_SIGNAL},
                {3, "Уровень", "Уровень импульсного сигнала", IN_SIGNAL},
                {4, "Смещен.", "Смещение импульсного сигнала", IN_SIGNAL},
                {5, "Скважн.", "Скважность импульсного сигнала", IN_SIGNAL},
                {6, "Вкл/Выкл", "Включение генератора", IN_BOOL, true}};
    imp.runStart = seq("(0, 6) (16, 100) (17, 1) (18, 0) (19, 0.5) (128, 0) (127, 0)");
    imp.clearsAddress = false;
    imp.number = 8, imp.deviceType = 9, imp.serial = 10;
    imp.puts = {{3, f(50), "(16, 50)", 27, 50},
                {4, f(2.5f), "(17, 2.5)", 28, 2.5f},
                {5, f(0.5f), "(18, 0.5)", 29, 0.5f},
                {6, f(0.25f), "(19, 0.25)", 30, 0.25f},
                {7, b(true), kOn, 31, 1}};
    imp.inputs = {{2, false, 7, "(16, 7)"},
                  {3, false, 7, "(17, 7)"},
                  {4, false, 7, "(18, 7)"},
                  {5, false, 7, "(19, 7)"},
                  {6, true, 1, kOn}};
    imp.setSignal = {f(50), f(2), f(0.5f), f(0.25f)};
    imp.setSignalSends = seq("(0, 6) (16, 50) (17, 2) (18, 0.5) (19, 0.25) (256, 0) (255, 0)");
    imp.superContact = 7;
    imp.resend = seq("(27, 100) (28, 1) (29, 0) (30, 0.5) (31, 0)");
    imp.persisted = {"Включен ли сигнал", "Частота сигнала",    "Уровень сигнала",
                     "Смещение сигнала",  "Скважность сигнала", "Номер генератора"};
    imp.notPersisted = {"Серийный номер устройства"};
    m.push_back(imp);

    Member radio;
    radio.module = "KuvGeneratorRadioImp";
    radio.progId = "Kuv.GeneratorRadioImp.1";
    radio.display = radio.caption = "Радиоимпульсный сигнал";
    radio.outputValueKind = 5;
    radio.pins = {{2, "Ч. заполн.", "Частота заполнения радиоимпульсного сигнала", IN_SIGNAL},
                  {3, "Уровень", "Уровень радиоимпульсного сигнала", IN_SIGNAL},
                  {4, "Ч. след.", "Частота следования радиоимпульсного сигнала", IN_SIGNAL},
                  {5, "Длительн.", "Длительность радиоимпульсного сигнала в периодах", IN_SIGNAL},
                  {6, "Цикличн.", "Цикличность радиоимпульсного сигнала", IN_BOOL},
                  {7, "Вкл/Выкл", "Включение генератора", IN_BOOL, true},
                  {8, "Задержка, с", "Задержка сигнала, с", IN_SIGNAL, true}};
    // No cyclic flag (45) in the full send.
    radio.runStart = seq("(0, 2) (8, 100) (9, 1) (10, 1) (11, 1) (46, 0) (47, 0) (128, 0) (127, 0)");
    radio.clearsAddress = false;
    radio.number = 10, radio.deviceType = 11, radio.serial = 12;
    // Code 66 stands outside the run 4 to 9, and the hosted re-send below does not include it: a
    // partner hears of property 8 only when it is put. Level and repetition rate also swap places,
    // index 9 being code 6 and index 10 code 5.
    radio.puts = {{3, f(50), "(8, 50)", 4, 50}, {4, f(2.5f), "(9, 2.5)", 6, 2.5f}, {5, f(2), "(10, 2)", 5, 2},
                  {6, f(4), "(11, 4)", 7, 4},   {7, b(false), "(45, 0)", 8, 0},    {8, b(true), "(46, 1)", 66, 1},
                  {9, b(true), kOn, 9, 1}};
    // Contact and property numbers part ways after 7: contact 8 is the delay, sent as index 47,
    // while property 8 is the flag sent as index 46. The switch is contact 7 but property 9.
    radio.inputs = {{2, false, 7, "(8, 7)"},      {3, false, 7, "(9, 7)"}, {4, false, 7, "(10, 7)"},
                    {5, false, 7, "(11, 7)"},     {6, true, 1, "(45, 1)"}, {7, true, 1, kOn},
                    {8, false, 0.5f, "(47, 0.5)"}};
    // The last argument changes the cyclic flag from its default 1 to 0, yet the expected sends
    // contain no index 45: the full send leaves the flag out even when the same call has just
    // changed it.
    radio.setSignal = {f(50), f(2), f(4), f(3), Variant(std::int32_t(0))};
    radio.setSignalSends = seq("(0, 2) (8, 50) (9, 2) (10, 4) (11, 3) (46, 0) (47, 0) (256, 0) (255, 0)");
    radio.superContact = 3;
    radio.resend = seq("(4, 100) (5, 1) (6, 1) (7, 1) (8, 1) (9, 0)");
    radio.persisted = {"Включен ли сигнал",
                       "Частота заполнения сигнала",
                       "Уровень сигнала",
                       "Частота следования сигнала",
                       "Длительность сигнала в периодах",
                       "Цикличность сигнала",
                       "Номер генератора"};
    radio.notPersisted = {"Серийный номер устройства"};
    m.push_back(radio);

    for (int fm = 0; fm < 2; ++fm) {
        const char* word = fm ? "частотной" : "амплитудной";
        // AM uses the indices 23 to 26 and FM 27 to 30. Full sends do not go in index order:
        // modulation (+2) comes before level (+1), so AM starts with (23, 1000) (25, 1) (24, 1)
        // (26, 0).
        const int i = fm ? 27 : 23;   // carrier index; level +1, modulation +2, depth +3
        // In the hosted codes the level comes first and the carrier second, the other way round
        // from the indices. For AM: level 40, carrier 41, modulation 42, depth 43, on 44; FM has
        // the same from 45.
        const int c = fm ? 45 : 40;   // level code; carrier +1, modulation +2, depth +3, on +4
        Member s;
        s.module = fm ? "KuvGeneratorCHM" : "KuvGeneratorAM";
        s.progId = fm ? "Kuv.GeneratorCHM.1" : "Kuv.GeneratorAM.1";
        s.display = s.caption = fm ? "Частотная модуляция" : "Амплитудная модуляция";
        s.outputValueKind = 0;
        // Pin stores bare pointers into these byte arrays. QByteArray keeps its characters on the
        // heap, so when the vector grows only the handles move and the pointers taken earlier stay
        // valid. A local vector would leave them dangling once the function returns.
        static std::vector<QByteArray> texts;   // the descriptions live as long as the table
        texts.push_back(QStringLiteral("Частота %1 модуляции").arg(QString::fromUtf8(word)).toUtf8());
        texts.push_back(QStringLiteral("Уровень сигнала %1 модуляции").arg(QString::fromUtf8(word)).toUtf8());
        texts.push_back(QStringLiteral("Глубина %1 модуляции").arg(QString::fromUtf8(word)).toUtf8());
        // Counted from the end, because the static vector still holds the texts of the earlier
        // pass. The AM pass sees n = 3 and uses entries 0 to 2, the FM pass n = 6 and entries 3 to
        // 5.
        const std::size_t n = texts.size();
        s.pins = {{2, "Нес. част.", "Частота несущего сигнала", IN_SIGNAL},
                  {3, "Мод. част.", texts[n - 3].constData(), IN_SIGNAL},
                  {4, "Уровень", texts[n - 2].constData(), IN_SIGNAL},
                  {5, "Глубина", texts[n - 1].constData(), IN_SIGNAL},
                  {6, "Вкл/Выкл", "Включение генератора", IN_BOOL}};
        auto p = [](int index, const char* v) {
            return QStringLiteral("(%1, %2)").arg(index).arg(QString::fromLatin1(v));
        };
        s.runStart = {p(0, fm ? "10" : "9"), p(i, "1000"), p(i + 2, "1"), p(i + 1, "1"),
                      p(i + 3, "0"),         "(128, 0)",   "(127, 0)"};
        s.clearsAddress = false;
        s.number = 8, s.deviceType = 9, s.serial = 10;
        static std::vector<QByteArray> sends;
        // The order carrier, modulation, level, depth must match the properties 3 to 6 in the puts
        // below, which pick these texts by their distance from the end. Reordering one list
        // without the other pairs a value with the wrong index.
        for (const auto& [index, v] :
             std::vector<std::pair<int, const char*>>{{i, "500"}, {i + 2, "2"}, {i + 1, "2.5"}, {i + 3, "0.5"}})
            sends.push_back(p(index, v).toUtf8());
        const std::size_t k = sends.size();
        s.puts = {{3, f(500), sends[k - 4].constData(), c + 1, 500},
                  {4, f(2), sends[k - 3].constData(), c + 2, 2},
                  {5, f(2.5f), sends[k - 2].constData(), c, 2.5f},
                  {6, f(0.5f), sends[k - 1].constData(), c + 3, 0.5f},
                  {7, b(true), kOn, c + 4, 1}};
        static std::vector<QByteArray> inputs;
        // The offsets 0, 2, 1, 3 follow the contacts 2 to 5: carrier, modulation, level, depth.
        // For FM this gives the indices 27, 29, 28, 30, each with the value 7 that the input test
        // sends.
        for (int d : {0, 2, 1, 3}) inputs.push_back(p(i + d, "7").toUtf8());
        const std::size_t q = inputs.size();
        s.inputs = {{2, false, 7, inputs[q - 4].constData()},
                    {3, false, 7, inputs[q - 3].constData()},
                    {4, false, 7, inputs[q - 2].constData()},
                    {5, false, 7, inputs[q - 1].constData()},
                    {6, true, 1, kOn}};
        s.setSignal = {f(500), f(2), f(3), f(0.5f)};
        s.setSignalSends = {p(0, fm ? "10" : "9"), p(i, "500"), p(i + 2, "2"), p(i + 1, "3"),
                            p(i + 3, "0.5"),       "(256, 0)",  "(255, 0)"};
        s.superContact = fm ? 11 : 10;
        s.resend = {p(c + 1, "1000"), p(c + 2, "1"), p(c, "1"), p(c + 3, "0"), p(c + 4, "0")};
        s.persisted = {"Частота несущего сигнала", "Частота модуляции", "Уровень сигнала",
                       "Глубина модуляции",        "Включен ли сигнал", "Номер генератора"};
        s.notPersisted = {"Серийный номер устройства"};
        m.push_back(s);
    }
    return m;
}

// Every test body runs once for each member, and all that differs between members has to come from
// GetParam(). The helpers share the host of the base fixture; the recorded unit calls and host
// events build up there until a test reads or clears them.
class Members : public GeneratorTest, public ::testing::WithParamInterface<Member> {
protected:
    void SetUp() override {
        GeneratorTest::SetUp();
        registerComponentModule(QString::fromLatin1(GetParam().module));
    }
    TestHost::Component& place() { return h().create(QString::fromLatin1(GetParam().progId)); }
    // A placed generator, running with its unit attached; the run start's calls taken.
    TestHost::Component& running() {
        TestHost::Component& c = place();
        h().start();
        // Reading the calls also removes them from the record. Without this line the run start's
        // sends would show up in the first comparison a test makes.
        params();
        return c;
    }
    // An ASSERT inside a helper leaves only the helper. After a failed put the test goes on,
    // already marked as failed, and later mismatches may be consequences of it.
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(h().put(c, id, v), S_OK); }
    std::vector<QString> address(std::int32_t number = 0) { return {QStringLiteral("(126, %1)").arg(number)}; }
    // Enters hosted mode through the call the host relays event 151 code 100 with.
    void host(const TestHost::Component& c, float on) {
        // The three arguments are the code 100, the switch as a float and an empty text. A value
        // of 1 enters hosted mode and 0 leaves it.
        ASSERT_EQ(h().call(c, 246, {Variant(std::int32_t(100)), Variant(on), Variant(QString())}), S_OK);
    }
    // Reads the hosted events as text and then clears them, so a second call shows only what came
    // later. The target is that of the last event; with no events the caller's variable keeps its
    // old value.
    std::vector<QString> hostedPairs(const TestHost::Component& c, std::int32_t* target = nullptr) {
        std::vector<QString> out;
        for (const Hosted& e : hostedEvents(c)) {
            out.push_back(QStringLiteral("(%1, %2)").arg(e.code).arg(num(e.value)));
            if (target) *target = e.target;
        }
        h().clearEvents();
        return out;
    }
};

TEST_P(Members, ContactsCaptionAndRegistration) {
    const Member& m = GetParam();
    TestHost::Component& c = h().create(QString::fromLatin1(m.progId), false);
    EXPECT_EQ(helpOf(h(), c), QString::fromUtf8(m.caption) + QStringLiteral("_1"));
    const auto& got = announced(h(), c);
    // The two extra contacts are the output, number 1, and the manager, number n + 2. The count is
    // asserted first, because the lookups with at() below would throw on a missing contact.
    ASSERT_EQ(got.size(), m.pins.size() + 2);
    const AnnouncedContact& out = got.at(1);
    EXPECT_EQ(out.name, QStringLiteral("Канал"));
    EXPECT_EQ(out.description, QStringLiteral("Выход - канал генератора"));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
    EXPECT_EQ(out.kind, CONTACT_OUTPUT);
    EXPECT_EQ(out.contactType, OUT_POLYSIGNAL);
    EXPECT_EQ(out.valueKind, m.outputValueKind);
    EXPECT_TRUE(out.flag1 && out.flag2);
    const std::size_t n = m.pins.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Pin& p = m.pins[k];
        ASSERT_TRUE(got.count(p.number)) << p.number;
        const AnnouncedContact& a = got.at(p.number);
        EXPECT_EQ(a.name, QString::fromUtf8(p.name)) << p.number;
        EXPECT_EQ(a.description, QString::fromUtf8(p.description)) << p.number;
        EXPECT_FLOAT_EQ(a.x, 0.0f) << p.number;
        // The inputs share the left edge evenly, with a gap above the first and below the last.
        // With six pins contact 2 sits at 1/7 and contact 7 at 6/7.
        EXPECT_FLOAT_EQ(a.y, float(k + 1) / float(n + 1)) << p.number;
        EXPECT_EQ(a.kind, CONTACT_INPUT) << p.number;
        EXPECT_EQ(a.contactType, p.type) << p.number;
        // The value kind follows from the contact type: 1 for a signal, 0 for a flag, and 4 for
        // what remains, which in these tables is the text contact of the noise.
        EXPECT_EQ(a.valueKind, p.type == IN_SIGNAL ? 1 : p.type == IN_BOOL ? 0 : 4) << p.number;
        EXPECT_EQ(a.flag1, p.flag1) << p.number;
        EXPECT_FALSE(a.flag2) << p.number;
    }
    EXPECT_EQ(got.at(std::int32_t(n + 2)).kind, CONTACT_MANAGER);
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QString::fromLatin1(m.progId) + QLatin1Char('\t'))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(
        QStringLiteral("%1.so\t%2\t1\t0").arg(QString::fromLatin1(m.module), QString::fromUtf8(m.display))))
        << listed.toStdString();
}

TEST_P(Members, RunStartSendsTheDefaultsAndStopLeavesNoUnit) {
    const Member& m = GetParam();
    TestHost::Component& c = place();
    EXPECT_EQ(params(), std::vector<QString>{}) << "design sends nothing";
    h().start();
    EXPECT_EQ(params(), cat(address(), m.runStart));
    h().stop();
    // Stopping detaches and does nothing else: no switch-off parameters go out first. ops() is
    // used because params() lists only the parameter sends and would not show the detach.
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Detach")}));
    EXPECT_TRUE(noUnitBound());
    // A second run reuses the control and sends everything again.
    h().start();
    EXPECT_EQ(params(), cat(address(), m.runStart));
    h().stop();
    h().destroy(c);
    EXPECT_TRUE(noUnitBound());
}

TEST_P(Members, PutsSendOnceAndNearlyEqualPutsNothing) {
    const Member& m = GetParam();
    TestHost::Component& c = running();
    for (const PutCase& p : m.puts) {
        put(c, p.id, p.value);
        EXPECT_EQ(params(), seq(p.sends)) << "put " << p.id;
        // The same value once more must be silent for every type, texts and flags included. The
        // relative tolerance below concerns floats only.
        put(c, p.id, p.value);
        EXPECT_EQ(params(), std::vector<QString>{}) << "the same value again " << p.id;
        if (p.value.vt() == VT_R4) {
            // The tolerance is relative and lies between the two factors. For 50, a put of 50.002
            // stays silent and 50.01 is sent. Even measured from the silent value, the second step
            // is still about 1.6e-4, so it does not matter which of the two the component compares
            // with.
            put(c, p.id, f(p.value.toFloat() * (1.0f + 4e-5f)));
            EXPECT_EQ(params(), std::vector<QString>{}) << "within the tolerance " << p.id;
            put(c, p.id, f(p.value.toFloat() * (1.0f + 2e-4f)));
            EXPECT_EQ(params().size(), 1u) << "beyond the tolerance " << p.id;
            // Goes back to the table's value, so that the read-back below compares with the right
            // number, and drops the send this causes.
            put(c, p.id, p.value);
            params();
        }
        EXPECT_EQ(h().get(c, p.id).toString(), p.value.toString()) << p.id;
    }
    // Design mode only stores.
    h().stop();
    // Takes the detach out of the record; otherwise the check after the design-mode put would find
    // it there and fail.
    ops();
    put(c, m.puts.front().id, f(1.5f));
    EXPECT_EQ(ops(), std::vector<QString>{});
    EXPECT_EQ(h().get(c, m.puts.front().id).toFloat(), 1.5f);
}

TEST_P(Members, InputsSendTheirParameter) {
    const Member& m = GetParam();
    TestHost::Component& c = running();
    for (const InputCase& in : m.inputs) {
        if (in.isLong)
            h().sendLong(c, in.pin, std::int32_t(in.value));
        else
            h().sendFloat(c, in.pin, in.value);
        EXPECT_EQ(params(), seq(in.sends)) << "contact " << in.pin;
    }
    // A long on a float contact is its value, not its bits.
    const InputCase& first = m.inputs.front();
    // The integer 7 read as float bits would be about 9.8e-45, so a reinterpreted payload could
    // not pass for 7. The contact already holds 7 from the loop, which also shows that contacts
    // send without comparing with the old value.
    h().sendLong(c, first.pin, 7);
    EXPECT_EQ(params(), seq(first.sends));
}

TEST_P(Members, AddressRuleAndPendingFlag) {
    const Member& m = GetParam();
    TestHost::Component& c = place();
    // Put in design mode, the number is only stored; it reaches the unit as the address in front
    // of the run start's full send.
    put(c, m.number, Variant(std::int32_t(2)));
    h().start();
    EXPECT_EQ(params(), cat(address(2), m.runStart)) << "no serial: the number by 126";
    // The pending flag stays set after the full send except where the member clears it.
    put(c, m.number, Variant(std::int32_t(3)));
    EXPECT_EQ(params(), m.clearsAddress ? std::vector<QString>{} : address(3));
    // The put of 3 has used up the flag where it was still set, so from here on all members behave
    // alike: the number is stored and nothing goes out.
    put(c, m.number, Variant(std::int32_t(4)));
    EXPECT_EQ(params(), std::vector<QString>{}) << "sent once, then cleared";
    // Serial 5, "Kuv D22", number 2: 2 + 5 * 65536 + 16 * 256 + 100, by 125 at the next Number put.
    put(c, m.serial, Variant(std::int32_t(5)));
    put(c, m.deviceType, t("Kuv D22"));
    EXPECT_EQ(params(), std::vector<QString>{});
    EXPECT_EQ(h().get(c, m.deviceType).toString(), QStringLiteral("Kuv D22"));
    put(c, m.number, Variant(std::int32_t(2)));
    EXPECT_EQ(params(), seq("(125, 331878)"));
    // The put must still return S_OK, as the helper asserts: an unknown type text is ignored, not
    // reported as an error.
    put(c, m.deviceType, t("Kuv D99"));
    EXPECT_EQ(h().get(c, m.deviceType).toString(), QStringLiteral("Kuv D22")) << "an unknown text keeps the type";
    h().stop();
    h().start();
    // A run start sends the address whatever the state of the pending flag, so this holds for the
    // logarithmic sweep too. With a serial set, index 125 takes the place of 126.
    EXPECT_EQ(params(), cat(seq("(125, 331878)"), m.runStart));
}

TEST_P(Members, SetSignalSendsEverythingAndDeleteSignalStops) {
    const Member& m = GetParam();
    TestHost::Component& c = place();
    ASSERT_EQ(h().call(c, 1, m.setSignal), S_OK);
    h().start();
    EXPECT_EQ(params(), cat(address(), m.runStart)) << "SetSignal in design stores nothing";
    ASSERT_EQ(h().call(c, 1, m.setSignal), S_OK);
    // Where the run start has cleared the flag, SetSignal goes out without an address. For the
    // other members the flag is still set and (126, 0) comes first.
    EXPECT_EQ(params(), m.clearsAddress ? m.setSignalSends : cat(address(), m.setSignalSends));
    ASSERT_EQ(h().call(c, 2, {}), S_OK);
    // Deleting the signal sends 127 alone, whereas the full send of a generator that is off ends
    // with the pair 128 and 127.
    EXPECT_EQ(params(), seq("(127, 0)"));
    ASSERT_EQ(h().call(c, 1, {f(1)}), DISP_E_BADPARAMCOUNT);
    // An argument that is no number changes nothing and sends nothing.
    std::vector<Variant> bad = m.setSignal;
    bad[0] = t("abc");
    h().call(c, 1, bad);
    EXPECT_EQ(params(), std::vector<QString>{});
}

TEST_P(Members, HostedModeResendsAndForwardsCodes) {
    const Member& m = GetParam();
    TestHost::Component& c = place();
    TestHost::Component* partner = nullptr;
    h().createProbe(true, 0, &partner);
    TestHost::Component* other = nullptr;
    h().createProbe(true, 0, &other);
    h().link(c, 1, *other, m.superContact + 1);   // not the member's superposition contact
    // No link at the superposition contact: hosted, no target, no events.
    host(c, 1.0f);
    EXPECT_EQ(hostedPairs(c), std::vector<QString>{});
    // Hosted mode has to be left before the link is made, because the re-send expected below
    // belongs to the act of entering it.
    host(c, 0.0f);
    h().link(c, 1, *partner, m.superContact);
    h().clearEvents();
    host(c, 1.0f);
    std::int32_t target = 0;
    EXPECT_EQ(hostedPairs(c, &target), m.resend);
    EXPECT_EQ(target, std::int32_t(partner->wnd));
    // Hosted: no unit at run start; puts go to the target as their codes.
    h().start();
    EXPECT_EQ(ops(), std::vector<QString>{});
    for (const PutCase& p : m.puts) {
        put(c, p.id, p.value);
        const auto events = hostedEvents(c);
        // One put makes one event, also for the switch: towards the unit it is the pair (256, 0)
        // (255, 0), here a single code with the value 1. Names arrive as their number, so the
        // third noise kind has the value 2.
        ASSERT_EQ(events.size(), 1u) << p.id;
        EXPECT_EQ(events[0].target, std::int32_t(partner->wnd));
        EXPECT_EQ(events[0].code, p.code) << p.id;
        EXPECT_EQ(events[0].value, p.hostValue) << p.id;
        h().clearEvents();
    }
    const InputCase& in = m.inputs.front();
    h().sendFloat(c, in.pin, 9.0f);
    ASSERT_EQ(hostedEvents(c).size(), 1u);
    EXPECT_EQ(hostedEvents(c)[0].value, 9.0f);
    h().clearEvents();
    // Number puts and SetSignal are ignored while hosted.
    put(c, m.number, Variant(std::int32_t(5)));
    // The put returns S_OK, as the helper asserts, but the stored number stays at its default 0.
    // The run after hosted mode confirms this by addressing with (126, 0).
    EXPECT_EQ(h().get(c, m.number).toInt(), 0);
    ASSERT_EQ(h().call(c, 1, m.setSignal), S_OK);
    EXPECT_EQ(ops(), std::vector<QString>{});
    EXPECT_EQ(hostedEvents(c).size(), 0u);
    h().stop();
    // Leaving hosted mode: the next run drives the unit again.
    host(c, 0.0f);
    h().start();
    const auto again = params();
    // Only the address and the kind are compared, since the hosted puts above have changed the
    // other values from their defaults. The size is asserted first because both elements are read
    // by index.
    ASSERT_GE(again.size(), 2u);
    EXPECT_EQ(again[0], QStringLiteral("(126, 0)"));
    EXPECT_EQ(again[1], m.runStart[0]);
}

TEST_P(Members, PersistedNames) {
    const Member& m = GetParam();
    TestHost::Component& c = place();
    put(c, m.puts.front().id, m.puts.front().value);
    put(c, m.serial, Variant(std::int32_t(7)));
    put(c, m.number, Variant(std::int32_t(3)));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    std::vector<QString> own;
    // Walking the bag in its own order and keeping only the expected names checks presence and
    // order at once. Entries saved by other layers are passed over, so they may stand anywhere
    // between these.
    for (const auto& [name, v] : bag.items())
        for (const char* p : m.persisted)
            if (name == QString::fromUtf8(p)) own.push_back(name);
    std::vector<QString> want;
    for (const char* p : m.persisted) want.push_back(QString::fromUtf8(p));
    EXPECT_EQ(own, want);
    for (const char* p : m.notPersisted) EXPECT_FALSE(bag.contains(QString::fromUtf8(p))) << p;
    TestHost::Component& d = place();
    ASSERT_EQ(persist(d)->Load(bag), S_OK);
    EXPECT_EQ(h().get(d, m.puts.front().id).toString(), m.puts.front().value.toString());
    // A second, fresh component shows whether the number really travelled through the bag. The
    // logarithmic sweep does not save it and so comes back with the default 0; the other members
    // read 3.
    const bool numberKept = std::find_if(m.persisted.begin(), m.persisted.end(), [](const char* p) {
                                return QString::fromUtf8(p) == QStringLiteral("Номер генератора");
                            }) != m.persisted.end();
    EXPECT_EQ(h().get(d, m.number).toInt(), numberKept ? 3 : 0);
}

TEST_P(Members, NumberMenuAndChannelReport) {
    const Member& m = GetParam();
    setSteppedSteadyTime(true);
    flux::FluxServer::instance().setClock(flux::FluxClock::Stepped);
    TestHost::Component& c = place();
    Rig rig = withProbe(h(), c, {{1, 2}});
    // Count 3, number 7: three items, the third checked; items beyond 60 are not shown.
    flux::FluxServer::instance().setDacOutputCount(3);
    put(c, m.number, Variant(std::int32_t(7)));
    // The last argument is the place of the checked item, counted from 0. Number 7 lies beyond a
    // menu of three, so the check mark is held at the last item, 2.
    expectNumberMenu(openNumberMenu(c.wnd).menu, 3, QStringLiteral("Генератор "), 2);
    flux::FluxServer::instance().setDacOutputCount(70);
    EXPECT_EQ(openNumberMenu(c.wnd).menu.items.size(), 60u);
    // Finds the switch by the address of kOn, not by its text. The result is used at once, so each
    // member's puts must contain the constant.
    const DISPID activate = std::find_if(m.puts.begin(), m.puts.end(), [](const PutCase& p) {
                                return p.sends == kOn;
                            })->id;
    // Switched on in design mode, the value is only stored, and the run start that follows starts
    // the channel that the report needs.
    put(c, activate, Variant(true));
    h().start();
    params();
    // The unit started on channel 7 (number 7 at run start): "Генератор 8" is reported once it is listed.
    processPending(10);
    EXPECT_TRUE(rig.sink->received.empty());
    // Time is stepped by hand, so the component's timer moves only here. After the first 500 ms
    // the channel plays on the server, but the host's list lacks it, so the report must wait
    // instead of sending an empty one.
    advanceSteadyTime(500);
    processPending(5);
    EXPECT_TRUE(rig.sink->received.empty()) << "not in the host's list yet";
    h().pushServerChannels(c);
    const std::int32_t index = flux::FluxServer::instance().indexOf(QStringLiteral("Генератор 8"));
    ASSERT_GE(index, 0);
    advanceSteadyTime(500);
    processPending(5);
    ASSERT_EQ(rig.sink->received.size(), 1u);
    // Channel names count from 1 and generator numbers from 0, so number 7 is reported with an 8.
    // The semicolon ends the entry, and the record's value carries the channel's id on the server.
    EXPECT_EQ(rig.sink->received[0].text, QStringLiteral("Генератор 8;"));
    EXPECT_EQ(rig.sink->received[0].value, flux::FluxServer::instance().channel(index)->config.id);
    // Twice the step that brought the first report: a timer that was still running would have sent
    // a second one by now.
    advanceSteadyTime(1000);
    processPending(5);
    EXPECT_EQ(rig.sink->received.size(), 1u) << "the retry stopped";
    // The choice of item 1002 is a Number put: number 1, sent while running.
    setPopupMenuAnswerer([](const PopupMenuRequest&) -> UINT { return 1002; });
    SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    processPending(5);
    EXPECT_EQ(h().get(c, m.number).toInt(), 1);
    EXPECT_EQ(params(), m.clearsAddress ? std::vector<QString>{} : address(1));
    SendMessage(c.wnd, WM_COMMAND, 1061, 0);
    EXPECT_EQ(h().get(c, m.number).toInt(), 1) << "ids beyond 1060 do nothing";
}

// GoogleTest accepts only unique names of letters, digits and underscores for the instances. The
// module names meet this; the program ids, with their dots, would not.
INSTANTIATE_TEST_SUITE_P(Family, Members, ::testing::ValuesIn(members()),
                         [](const ::testing::TestParamInfo<Member>& i) { return std::string(i.param.module); });

// ---- what is particular to a member ------------------------------------------------------------

class Member1 : public GeneratorTest {
protected:
    // Registers, places and starts one generator, then drops the run start's sends. The start is
    // that of the whole host, so a component placed earlier runs as well and its sends are dropped
    // too.
    TestHost::Component& running(const char* module, const char* progId) {
        registerComponentModule(QString::fromLatin1(module));
        TestHost::Component& c = h().create(QString::fromLatin1(progId));
        h().start();
        params();
        return c;
    }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(h().put(c, id, v), S_OK); }
    // The duration the last full send carried; nothing when none went out.
    std::optional<double> duration() {
        std::optional<double> out;
        for (const QString& p : params())
            if (p.startsWith(QLatin1String("(7, "))) out = p.mid(4, p.size() - 5).toDouble();
        return out;
    }
};

TEST_F(Member1, SweepDurationIsSentOnlyWithTheFullSendAndOnlyWhenFinite) {
    registerComponentModule(QStringLiteral("KuvGeneratorLogCHM"));
    TestHost::Component& log = h().create(QStringLiteral("Kuv.GeneratorLogCHM.1"));
    TestHost::Component& lin = running("KuvGeneratorLinCHM", "Kuv.GeneratorLinCHM.1");
    // Back to design mode, so that the puts below are only stored and their effect shows in the
    // next full send.
    h().stop();
    // Start 10, end 1000, speed 1 octave a minute: log10(100) / log10(2) * 60 = 398.63 s.
    put(log, 3, f(10));
    // The linear duration divides the span by the speed: (1000 - 0) / 0 is not finite, so index 7
    // has to be missing from this generator's set.
    put(lin, 6, f(0));
    h().start();
    const auto calls = params();
    // Both generators write to the same record during one start, so their sends are told apart by
    // content. One duration in total means that it came from the logarithmic sweep, and its value
    // confirms it.
    std::vector<QString> sevens;
    for (const QString& p : calls)
        if (p.startsWith(QLatin1String("(7, "))) sevens.push_back(p);
    ASSERT_EQ(sevens.size(), 1u) << "the linear sweep at speed 0 sends no duration";
    // Cuts off the four leading characters and the closing bracket, leaving the number. The
    // tolerance allows for single-precision arithmetic.
    EXPECT_NEAR(sevens[0].mid(4, sevens[0].size() - 5).toDouble(), 398.6314, 1e-3);
    // Start, end and speed alone send no duration.
    put(log, 4, f(2000));
    put(log, 6, f(2));
    EXPECT_EQ(params(), seq("(6, 2000) (4, 2)"));
    // A speed of 0 through SetSignal: everything but the duration.
    ASSERT_EQ(h().call(lin, 1, {f(0), f(100), f(1), f(0), Variant(std::int32_t(1))}), S_OK);
    EXPECT_EQ(params(), seq("(126, 0) (0, 4) (1, 0) (6, 100) (2, 1) (3, 1) (4, 0) (256, 0) (255, 0)"));
    // The same call with speed 4 gives (100 - 0) / 4 = 25, and the duration takes its place
    // between the speed and the switch.
    ASSERT_EQ(h().call(lin, 1, {f(0), f(100), f(1), f(4), Variant(std::int32_t(1))}), S_OK);
    EXPECT_EQ(params(), seq("(126, 0) (0, 4) (1, 0) (6, 100) (2, 1) (3, 1) (4, 4) (7, 25) (256, 0) (255, 0)"));
}

TEST_F(Member1, NoiseKindByName) {
    TestHost::Component& c = running("KuvGeneratorNoise", "Kuv.GeneratorNoise.1");
    // The place in this array is the code sent with index 15, so the order must not change: 0, 1,
    // 2, 3.
    const char* names[] = {"Белый", "Полосовой", "Розовый", "Детерминированный"};
    EXPECT_EQ(h().get(c, 6).toString(), QString::fromUtf8(names[0]));
    put(c, 6, t("Розовый"));
    EXPECT_EQ(params(), seq("(15, 2)"));
    EXPECT_EQ(h().get(c, 6).toString(), QString::fromUtf8(names[2]));
    put(c, 6, t("abc"));
    // The send happens because the kind really changes, from 2 to 0. The same unknown name again
    // leaves it at 0 and is silent, like any unchanged put.
    EXPECT_EQ(params(), seq("(15, 0)")) << "an unknown name is kind 0";
    put(c, 6, t("abc"));
    EXPECT_EQ(params(), std::vector<QString>{});
    // Contact 5 takes a text record and sends the kind even when it did not change.
    const QString kind = QString::fromUtf8(names[3]);
    const ValueRecord text = ValueRecord::text(&kind);
    h().sendRecord(c, 5, &text);
    EXPECT_EQ(params(), seq("(15, 3)"));
    h().sendRecord(c, 5, &text);
    EXPECT_EQ(params(), seq("(15, 3)"));
    // A record that is no text: no change, the current kind again.
    ValueRecord number;
    number.type = RECORD_FLOAT;
    // The number 2 would be a valid kind code. That (15, 3) goes out all the same shows that the
    // payload of a record that is not text is not used.
    number.payload.f32 = 2.0f;
    h().sendRecord(c, 5, &number);
    EXPECT_EQ(params(), seq("(15, 3)"));
    EXPECT_EQ(h().get(c, 6).toString(), QString::fromUtf8(names[3]));
    // The stored kind keeps the name it was first saved under.
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Скорость изменения сигнала"))->toInt(), 3);
    // Writes a code past the last kind, 3, as a damaged or foreign project might hold. Loading
    // must still succeed, and the name lookup falls back to the first entry.
    bag.set(QStringLiteral("Скорость изменения сигнала"), Variant(std::int32_t(77)));
    TestHost::Component& d = h().create(QStringLiteral("Kuv.GeneratorNoise.1"));
    ASSERT_EQ(persist(d)->Load(bag), S_OK);
    EXPECT_EQ(h().get(d, 6).toString(), QString::fromUtf8(names[0])) << "a stored code outside the table reads as 0";
    // Hosted, contact 5 sends the kind as code 11, changed or not.
    ASSERT_EQ(h().call(c, 246, {Variant(std::int32_t(100)), Variant(1.0f), Variant(QString())}), S_OK);
    h().clearEvents();
    h().sendRecord(c, 5, &number);
    h().sendRecord(c, 5, &text);
    // The number record comes first and still gives 3, because the kind set earlier survives the
    // switch to hosted mode. The empty parameter list below shows that the unit got nothing on the
    // side.
    const auto events = hostedEvents(c);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 11);
    EXPECT_EQ(events[0].value, 3.0f);
    EXPECT_EQ(events[1].code, 11);
    EXPECT_EQ(events[1].value, 3.0f);
    EXPECT_EQ(params(), std::vector<QString>{});
}

TEST_F(Member1, SawTypeByNameAndContact) {
    TestHost::Component& c = running("KuvGeneratorSaw", "Kuv.GeneratorSaw.1");
    EXPECT_EQ(h().get(c, 8).toString(), QStringLiteral("Нарастающий"));
    put(c, 8, t("Треугольный"));
    EXPECT_EQ(params(), seq("(34, 2)"));
    EXPECT_EQ(h().get(c, 8).toString(), QStringLiteral("Треугольный"));
    // Together with the puts around it this fixes the codes: 0 rising, 1 falling, 2 triangle.
    put(c, 8, t("Ниспадающий"));
    EXPECT_EQ(params(), seq("(34, 1)"));
    // Contact 6 truncates its float; an out-of-range code reads back as the first name.
    h().sendFloat(c, 6, 9.9f);
    EXPECT_EQ(params(), seq("(34, 9)"));
    EXPECT_EQ(h().get(c, 8).toString(), QStringLiteral("Нарастающий"));
    // 1e30 is far beyond the range of a 32-bit integer, where a plain C++ conversion has no
    // defined result. Only the number of sends is checked, so the bound itself is not fixed here.
    h().sendFloat(c, 6, 1e30f);
    EXPECT_EQ(params().size(), 1u) << "a huge value is bounded, not undefined";
}

TEST_F(Member1, RadioImpulseCyclicOnlyOnChange) {
    TestHost::Component& c = running("KuvGeneratorRadioImp", "Kuv.GeneratorRadioImp.1");
    h().stop();
    params();
    put(c, 7, b(true));
    h().start();
    // The flag is stored as true, yet no index 45 may appear in the run start. Later it goes out
    // only when a put changes it, which is why false is put before true.
    for (const QString& p : params()) EXPECT_FALSE(p.startsWith(QLatin1String("(45,"))) << p.toStdString();
    put(c, 7, b(false));
    EXPECT_EQ(params(), seq("(45, 0)"));
    put(c, 7, b(true));
    EXPECT_EQ(params(), seq("(45, 1)"));
    // The delay has a contact, no property.
    h().sendFloat(c, 8, 0.25f);
    EXPECT_EQ(params(), seq("(47, 0.25)"));
    Variant v;
    // This member's property ids end with the serial number at 12, so 13 is the first place where
    // a property for the delay could have been added.
    EXPECT_NE(getProperty(c.dispatch(), 13, &v), S_OK);
}

// ---- the signal read back from the data server --------------------------------------------------

struct OutputCase {
    // One signal to compare. The puts and contact values are applied in design mode, so the run
    // start sends them as one set and the signal has a single origin.
    const char* name;
    const char* module;
    const char* progId;
    std::vector<std::pair<DISPID, Variant>> puts;         // in design
    std::vector<std::pair<std::int32_t, float>> inputs;   // in design, on contacts
    DISPID activate;
    // The value that the full send carries under index 0, for example 4 for the linear sweep and
    // 11 for the saw. It selects which signal's origin the unit is asked for, so a wrong kind
    // shifts the whole comparison.
    std::int32_t kind;
    // Points into a static array of the reference header and is not owned; count must be the
    // length of that same array.
    const double* reference;
    std::size_t count;
    bool jumps;   // samples next to a jump of the reference are not compared
    double tolerance;
    friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
};

class Output : public GeneratorTest, public ::testing::WithParamInterface<OutputCase> {
protected:
    void SetUp() override {
        GeneratorTest::SetUp();
        // Server, unit and component timers are all put on stepped time, so results do not depend
        // on the speed of the machine. The server starts 20 s in, and the unit reads its time from
        // the server, which keeps those two from drifting apart.
        auto& server = flux::FluxServer::instance();
        server.setClock(flux::FluxClock::Stepped);
        server.advance(20.0);
        units().setClock([] { return flux::FluxServer::instance().serverTime(); });
        setSteppedSteadyTime(true);
    }
    // Starts the generator and plays `seconds`; the samples from its signal's origin.
    std::vector<float> play(TestHost::Component& c, std::int32_t kind, double seconds) {
        // EXPECT instead of ASSERT, because an ASSERT needs a function that returns void. A
        // failure here carries on and shows up again in the size or sample checks.
        EXPECT_EQ(h().put(c, GetParam().activate, Variant(true)), S_OK);
        h().start();
        auto& server = flux::FluxServer::instance();
        const double step = 0.01;
        // Two steps more than the signal needs, 20 ms, leave room for the start to pass through
        // the unit before the last wanted sample is due.
        for (int i = 0; i < int(std::ceil(seconds / step)) + 2; ++i) {
            // The order matters: first the server's time moves, then the unit polls against the
            // new time, then the component's timers follow by the same 10 ms and its messages are
            // handled.
            server.advance(step);
            units().pollAll();
            advanceSteadyTime(10);
            processPending(5);
        }
        const auto unit = units().program<unit::dac::DacProgram>(QString::fromLatin1(unit::dac::kDacUnit));
        // Without a unit program there is no origin to read from. The empty result then fails the
        // size check in the test, before any sample is accessed.
        if (!unit) return {};
        const std::int32_t index = server.indexOf(QStringLiteral("Генератор 1"));
        EXPECT_GE(index, 0);
        const std::int64_t origin = unit->origin(kind);
        // Rounded, not truncated: seconds is itself a quotient, and a product just below a whole
        // number would otherwise lose one sample and fail the size check.
        const std::int32_t n = std::int32_t(std::llround(seconds * unit::dac::kDacRate));
        std::vector<float> out(static_cast<std::size_t>(n));
        // The read is given the time of the last sample and a count going back from it, hence
        // origin + n - 1. With origin 1000 and n = 100 it covers the samples 1000 to 1099.
        EXPECT_EQ(server.readData(index, 0, double(origin + n - 1) / unit::dac::kDacRate, n, out.data()), 0);
        return out;
    }
};

TEST_P(Output, MatchesTheReferenceSampleBySample) {
    const OutputCase& oc = GetParam();
    registerComponentModule(QString::fromLatin1(oc.module));
    TestHost::Component& c = h().create(QString::fromLatin1(oc.progId));
    for (const auto& [id, v] : oc.puts) ASSERT_EQ(h().put(c, id, v), S_OK) << id;
    for (const auto& [pin, v] : oc.inputs) h().sendFloat(c, pin, v);
    // The sample count is turned into seconds by the reference's rate and back by the unit's rate
    // in play(), so the sizes agree only while the two rates are equal.
    const std::vector<float> out = play(c, oc.kind, double(oc.count) / member_vectors::kRate);
    ASSERT_EQ(out.size(), oc.count);
    const double* r = oc.reference;
    std::size_t compared = 0;
    for (std::size_t j = 0; j < oc.count; ++j) {
        // At a jump a rounding difference of one sample period would look like an error of the
        // full height, so both neighbours of a step above 0.5 are left out. In 0, 0, 1, 1 the two
        // middle samples are skipped.
        if (oc.jumps &&
            ((j > 0 && std::fabs(r[j] - r[j - 1]) > 0.5) || (j + 1 < oc.count && std::fabs(r[j + 1] - r[j]) > 0.5)))
            continue;
        ASSERT_NEAR(out[j], r[j], oc.tolerance) << oc.name << " sample " << j;
        ++compared;
    }
    // Keeps the jump rule from hollowing out the test: more than nine tenths of the samples must
    // really have been compared.
    EXPECT_GT(compared, oc.count * 9 / 10);
}

Variant nf(float v) { return Variant(v); }

// The sweep speeds are chosen in different units but give the same length: (2100 - 100) / 19000 =
// 0.105 s, and 100 to 1600 is 4 octaves, 4 / 2280 * 60 = 0.105 s. Both run once, with the cyclic
// flag off. The triangle has no jumps, so unlike the other saws all its samples are compared.
INSTANTIATE_TEST_SUITE_P(
    Signals, Output,
    ::testing::Values(
        OutputCase{"LinearSweep",
                   "KuvGeneratorLinCHM",
                   "Kuv.GeneratorLinCHM.1",
                   {{3, nf(100)}, {4, nf(2100)}, {5, nf(2)}, {6, nf(19000)}, {8, Variant(false)}},
                   {},
                   7,
                   4,
                   member_vectors::kLinearSweep,
                   std::size(member_vectors::kLinearSweep),
                   false,
                   1e-3},
        OutputCase{"LogSweep",
                   "KuvGeneratorLogCHM",
                   "Kuv.GeneratorLogCHM.1",
                   {{3, nf(100)}, {4, nf(1600)}, {5, nf(2)}, {6, nf(2280)}, {8, Variant(false)}},
                   {},
                   7,
                   5,
                   member_vectors::kLogSweep,
                   std::size(member_vectors::kLogSweep),
                   false,
                   1e-3},
        OutputCase{"SawRising",
                   "KuvGeneratorSaw",
                   "Kuv.GeneratorSaw.1",
                   {{3, nf(50)}, {4, nf(1.5f)}, {5, nf(0.25f)}, {8, Variant(QStringLiteral("Нарастающий"))}},
                   {},
                   6,
                   11,
                   member_vectors::kSawRising,
                   std::size(member_vectors::kSawRising),
                   true,
                   1e-4},
        OutputCase{"SawFalling",
                   "KuvGeneratorSaw",
                   "Kuv.GeneratorSaw.1",
                   {{3, nf(50)}, {4, nf(1.5f)}, {5, nf(0.25f)}, {8, Variant(QStringLiteral("Ниспадающий"))}},
                   {},
                   6,
                   11,
                   member_vectors::kSawFalling,
                   std::size(member_vectors::kSawFalling),
                   true,
                   1e-4},
        OutputCase{"SawTriangle",
                   "KuvGeneratorSaw",
                   "Kuv.GeneratorSaw.1",
                   {{3, nf(50)}, {4, nf(1.5f)}, {5, nf(0.25f)}, {8, Variant(QStringLiteral("Треугольный"))}},
                   {},
                   6,
                   11,
                   member_vectors::kSawTriangle,
                   std::size(member_vectors::kSawTriangle),
                   false,
                   1e-4},
        OutputCase{"Impulse",
                   "KuvGeneratorImp",
                   "Kuv.GeneratorImp.1",
                   {{3, nf(50)}, {4, nf(1)}, {5, nf(0.5f)}, {6, nf(0.25f)}},
                   {},
                   7,
                   6,
                   member_vectors::kImpulse,
                   std::size(member_vectors::kImpulse),
                   true,
                   1e-5},
        OutputCase{"RadioImpulse",
                   "KuvGeneratorRadioImp",
                   "Kuv.GeneratorRadioImp.1",
                   {{3, nf(1000)}, {4, nf(1)}, {5, nf(20)}, {6, nf(5)}},
                   {{8, 0.01f}},
                   9,
                   2,
                   member_vectors::kRadio,
                   std::size(member_vectors::kRadio),
                   false,
                   1e-4},
        OutputCase{"RadioImpulseTukey",
                   "KuvGeneratorRadioImp",
                   "Kuv.GeneratorRadioImp.1",
                   {{3, nf(1000)}, {4, nf(1)}, {5, nf(20)}, {6, nf(5)}, {8, Variant(true)}},
                   {{8, 0.01f}},
                   9,
                   2,
                   member_vectors::kRadioTukey,
                   std::size(member_vectors::kRadioTukey),
                   false,
                   1e-4},
        OutputCase{"AM",
                   "KuvGeneratorAM",
                   "Kuv.GeneratorAM.1",
                   {{3, nf(500)}, {4, nf(20)}, {5, nf(1)}, {6, nf(0.5f)}},
                   {},
                   7,
                   9,
                   member_vectors::kAm,
                   std::size(member_vectors::kAm),
                   false,
                   1e-4},
        OutputCase{"FM",
                   "KuvGeneratorCHM",
                   "Kuv.GeneratorCHM.1",
                   {{3, nf(500)}, {4, nf(20)}, {5, nf(1)}, {6, nf(3)}},
                   {},
                   7,
                   10,
                   member_vectors::kFm,
                   std::size(member_vectors::kFm),
                   false,
                   1e-4}),
    [](const ::testing::TestParamInfo<OutputCase>& i) { return std::string(i.param.name); });

// The noise: its RMS is the level and its mean 0, whatever the kind.
TEST_F(Member1, NoiseRmsIsTheLevel) {
    // This fixture does not set up stepped time by itself, so the test makes the same clock
    // settings as the Output fixture before anything is placed.
    auto& server = flux::FluxServer::instance();
    server.setClock(flux::FluxClock::Stepped);
    server.advance(20.0);
    units().setClock([] { return flux::FluxServer::instance().serverTime(); });
    setSteppedSteadyTime(true);
    registerComponentModule(QStringLiteral("KuvGeneratorNoise"));
    for (const char* kind : {"Белый", "Полосовой", "Розовый", "Детерминированный"}) {
        TestHost::Component& c = h().create(QStringLiteral("Kuv.GeneratorNoise.1"));
        put(c, 3, f(100));
        put(c, 4, f(1100));
        put(c, 5, f(0.5f));
        put(c, 6, t(kind));
        put(c, 7, b(true));
        h().start();
        // 102 steps of 10 ms play 1.02 s, moving the server, the unit and the component timers in
        // the same order as play().
        for (int i = 0; i < 102; ++i) {
            server.advance(0.01);
            units().pollAll();
            advanceSteadyTime(10);
            processPending(5);
        }
        const auto unit = units().program<unit::dac::DacProgram>(QString::fromLatin1(unit::dac::kDacUnit));
        ASSERT_TRUE(unit);
        const std::int32_t index = server.indexOf(QStringLiteral("Генератор 1"));
        ASSERT_GE(index, 0);
        // 3 is the noise's value under index 0 and is the same for all four kinds, which differ
        // only in index 15.
        const std::int64_t origin = unit->origin(3);
        std::vector<float> out(10000);
        ASSERT_EQ(server.readData(index, 0, double(origin + 9999) / unit::dac::kDacRate, 10000, out.data()), 0);
        // Summed in double, so that adding ten thousand float samples does not bring in an error
        // of its own next to the 0.02 tolerance.
        double sum = 0, squares = 0;
        for (float v : out) {
            sum += v;
            squares += double(v) * v;
        }
        // Noise has no sample-by-sample reference, so two statistics stand for it: with the level
        // 0.5 the RMS must lie between 0.48 and 0.52, and the mean within 0.02 of zero.
        EXPECT_NEAR(std::sqrt(squares / 10000.0), 0.5, 0.02) << kind;
        EXPECT_NEAR(sum / 10000.0, 0.0, 0.02) << kind;
        h().stop();
        h().destroy(c);
        // Each kind gets a new unit, so its generator is again the first channel and its origin is
        // its own. The clock is set once more after the reset, so that the next pass also runs on
        // the server's time.
        units().reset();
        units().setClock([] { return flux::FluxServer::instance().serverTime(); });
    }
}

}   // namespace
