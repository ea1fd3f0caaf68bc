// The channel field through the test host: filtering as a table, the sheet answered
// through the dialog answerer, its text box's menu through the popup-menu answerer.
#include <component_rig.h>
#include <test_paths.h>

#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QProcess>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.ChanField.1");
enum : DISPID { ID_CHANNELS = 1, ID_SORTNAME, ID_NAME, ID_SORTCONVERSION, ID_CONVERSION };

using Channels = std::vector<TestHost::Channel>;

TestHost::Channel channel(const QString& name, const char* unit, std::int32_t id = 1) {
    TestHost::Channel c;
    c.name = name;
    c.id = id;
    c.unit = QString::fromUtf8(unit);
    c.frequency = 1000;
    c.sourceKind = 1;
    return c;
}

// The sheet's text box.
QPlainTextEdit* textBox(QDialog& d) { return d.findChild<QPlainTextEdit*>(QStringLiteral("CTextRich")); }

// A right-button release in the text box, as the operator's click ends.
void rightClick(QPlainTextEdit* edit) {
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), edit->viewport()->mapToGlobal(QPointF(5, 5)),
                   Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers straight to the viewport, where a scroll area takes its mouse input, and
    // returns after the handler has run. A caller can therefore read the text box at once, with
    // the menu already answered.
    QCoreApplication::sendEvent(edit->viewport(), &up);
}

// One field wired between two ends of a single probe: what arrives at the probe's contact 8 is the
// field's output, and what arrives at its contact 3 came back along the pulse link. Sheets and
// menus are answered by installed callbacks, so the tests need no operator.
class ChanField : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvChanField"));
        clearModalDialogLog();
        clearPopupMenuLog();
        field = &host.create(kProgId, true);
        // A push button on the pulse contact (probe output 3), the receiver on contact 2 (probe input 8).
        probe = &host.createProbe(true, 0, &probeComponent);
        host.link(*probeComponent, 3, *field, 1);
        host.link(*field, 2, *probeComponent, 8);
    }
    // Answerers installed by the tests often capture locals of the test body by reference. Those
    // are gone when TearDown runs, so the callbacks are removed before a later test can reach
    // them.
    void TearDown() override {
        setModalDialogAnswerer(nullptr);
        setPopupMenuAnswerer(nullptr);
    }

    // An ASSERT in a helper ends the helper and not the test that called it, so after a failed put
    // the test goes on with the old value.
    void put(DISPID id, const Variant& v, const TestHost::Component* c = nullptr) {
        ASSERT_EQ(host.put(c ? *c : *field, id, v), S_OK) << id;
    }
    QString channels(const TestHost::Component* c = nullptr) { return host.get(c ? *c : *field, ID_CHANNELS).toString(); }
    // What reached the receiver (contact 8) and the push button (contact 3) since the last look.
    std::vector<QString> outputs() {
        // Entries are copied out and stay in the probe, so a test calls probe->clear() before the
        // step it measures. A vector holding one empty string means an empty list was sent; an
        // empty vector means nothing was.
        std::vector<QString> out;
        for (const Received& r : probe->received) {
            if (r.pin != 8) continue;
            EXPECT_EQ(r.type, VT_KUV_TEXT2);
            EXPECT_EQ(r.value, 0);
            out.push_back(r.text);
        }
        return out;
    }
    // Contact 3 is an output of the probe, so an entry there was sent back by the field over the
    // pulse link. Text and number are kept together because the release is recognised by both,
    // setStatus and 0.
    std::vector<std::pair<QString, std::int32_t>> releases() {
        std::vector<std::pair<QString, std::int32_t>> out;
        for (const Received& r : probe->received) {
            if (r.pin != 3) continue;
            EXPECT_EQ(r.type, VT_KUV_LONG);
            out.push_back({r.text, r.value});
        }
        return out;
    }
    // The sheet answered: the text box set to text (unless null) and OK (or Cancel).
    void answerSheet(std::optional<QString> text, bool ok = true) {
        // The callback runs after answerSheet has returned, so it holds copies of text and ok. The
        // text is set before the result is returned, which lets the Cancel case show that an
        // edited text is dropped.
        setModalDialogAnswerer([text, ok](QDialog& d, const ModalDialogRequest&) {
            if (text) textBox(d)->setPlainText(*text);
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    void pulse(std::int32_t word = 1, std::int32_t type = VT_KUV_LONG) { host.sendValue(*field, 1, word, type); }

    TestHost host;
    TestHost::Component* field = nullptr;
    TestHost::Component* probeComponent = nullptr;
    Probe* probe = nullptr;
};

} // namespace

TEST_F(ChanField, RegistersItsProgIdContactsAndNames) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->progId, kProgId) << "the spelling \"KUV.\" is kept";
    EXPECT_EQ(rec->displayName, QStringLiteral("Список каналов"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ((std::pair{a, b}), (std::pair{1, 0}));
    // The registration tool lists it.
    QProcess tool;
    tool.start(test::binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QStringLiteral("KUV.ChanField.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvChanField.so\tСписок каналов\t1\t0"))) << listed.toStdString();

    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    // Contacts are keyed by their number, starting at 1, so at(3) below is valid with three
    // entries. The ASSERT stops the test before the lookups when the count is wrong.
    ASSERT_EQ(pins.size(), 3u);
    const AnnouncedContact& in = pins.at(1);
    EXPECT_EQ(in.name, QStringLiteral("Импульс"));
    EXPECT_EQ(in.description, QStringLiteral("Корректировка списка каналов"));
    EXPECT_EQ((std::tuple{in.x, in.y, in.kind, in.contactType, in.valueKind, in.flag1, in.flag2}),
              (std::tuple{0.0f, 0.5f, std::int32_t(CONTACT_INPUT), std::int32_t(IN_BOOL), 0, false, false}));
    const AnnouncedContact& out = pins.at(2);
    EXPECT_EQ(out.name, QStringLiteral("Каналы"));
    EXPECT_EQ(out.description, QStringLiteral("На выходе отсортированный список каналов"));
    EXPECT_EQ((std::tuple{out.x, out.y, out.kind, out.contactType, out.valueKind, out.flag1, out.flag2}),
              (std::tuple{1.0f, 0.5f, std::int32_t(CONTACT_OUTPUT), std::int32_t(OUT_POLYSIGNAL), 5, true, true}));
    EXPECT_EQ(pins.at(3).contactType, IN_MANAGE);
    EXPECT_FALSE(host.eventsOf(EVENT_KUV_CONNECT_TO_SERVER, &design).empty()) << "it asks for the channel list";

    EXPECT_EQ(channels(), QString());
    EXPECT_FALSE(host.get(*field, ID_SORTNAME).toBool());
    EXPECT_EQ(host.get(*field, ID_NAME).toString(), QStringLiteral("Сигнал"));
    EXPECT_FALSE(host.get(*field, ID_SORTCONVERSION).toBool());
    EXPECT_EQ(host.get(*field, ID_CONVERSION).toString(), QStringLiteral("мВ"));

    // Member 1 is "Channel" in the dispatch map and "Channels" in the type library.
    DISPID id = 0;
    EXPECT_EQ(field->dispatch()->GetIDsOfNames(QStringLiteral("Channel"), &id), S_OK);
    EXPECT_EQ(id, ID_CHANNELS);
    QString libName, doc;
    ASSERT_EQ(field->dispatch()->GetTypeInfo()->GetDocumentation(ID_CHANNELS, &libName, &doc), S_OK);
    EXPECT_EQ(libName, QStringLiteral("Channels"));
    EXPECT_EQ(field->dispatch()->GetTypeInfo()->name, QStringLiteral("_DKuvChanField"));
}

// Each row sets the four filter properties and then writes Channels, which makes the running field
// send. Units are looked up by name in the pushed list, since the Channels text holds names alone.
TEST_F(ChanField, FiltersByNamePartAndUnit) {
    const Channels list = {
        channel(QStringLiteral("Сигнал 1"), "мВ"), channel(QStringLiteral("Сигнал 2"), "В"),
        channel(QStringLiteral("Ток"), "мВ"),      channel(QStringLiteral("Дубль"), "мВ"),
        channel(QStringLiteral("Дубль"), "В"),     channel(QStringLiteral("Давление"), "кПа"),
    };
    struct Case {
        const char* what;
        const char* channels;
        bool byName;
        const char* name;
        bool byUnit;
        const char* unit;
        const char* output;
    };
    // With a filter on, a piece counts once a semicolon closes it: "Сигнал 1;Сигнал 2" has one
    // closed piece, so the second name is lost although it matches. With both filters off the
    // unclosed хвост passes untouched. "А;;Б;" has the pieces А, empty and Б, and an empty part is
    // contained in each. Дубль is pushed with мВ and then with В; the later entry wins, so the мВ
    // filter drops it.
    const Case cases[] = {
        {"no filter: as it is", "Сигнал 1;Ток;хвост", false, "Сигнал", false, "мВ", "Сигнал 1;Ток;хвост"},
        {"a part of the first name", "Сигнал 1;Ток;", true, "гнал", false, "мВ", "Сигнал 1;"},
        {"the rest without ';' is dropped", "Сигнал 1;Сигнал 2", true, "Сигнал", false, "мВ", "Сигнал 1;"},
        {"case-sensitive", "Сигнал 1;Сигнал 2;", true, "сигнал", false, "мВ", ""},
        {"an empty part keeps every piece", "А;;Б;", true, "", false, "мВ", "А;;Б;"},
        {"unit alone works on Channels", "Сигнал 1;Сигнал 2;Ток;", false, "Сигнал", true, "мВ", "Сигнал 1;Ток;"},
        {"unit: a name not in the list never passes", "Нет такого;Ток;", false, "", true, "мВ", "Ток;"},
        {"unit: the last channel of a name counts", "Дубль;", false, "", true, "мВ", ""},
        {"unit: exact text", "Давление;", false, "", true, "кпа", ""},
        {"both: the name first, then the unit", "Сигнал 1;Сигнал 2;Ток;", true, "Сигнал", true, "В", "Сигнал 2;"},
        {"unit filter drops the rest too", "Ток;Сигнал 1", false, "", true, "мВ", "Ток;"},
    };
    host.pushChannels(*field, list);
    host.start();
    for (const Case& c : cases) {
        put(ID_SORTNAME, Variant(c.byName));
        put(ID_NAME, Variant(QString::fromUtf8(c.name)));
        put(ID_SORTCONVERSION, Variant(c.byUnit));
        put(ID_CONVERSION, Variant(QString::fromUtf8(c.unit)));
        // Cleared after the filter puts and right before Channels is written, so the comparison
        // with a one-element vector also shows that this write sent exactly once.
        probe->clear();
        put(ID_CHANNELS, Variant(QString::fromUtf8(c.channels)));   // running: filtered and sent at once
        EXPECT_EQ(outputs(), std::vector<QString>{QString::fromUtf8(c.output)}) << c.what;
    }
}

TEST_F(ChanField, SendsOnRunStartAndOnChangesWhileRunning) {
    host.pushChannels(*field, {channel(QStringLiteral("A"), "мВ")});
    probe->clear();
    put(ID_CHANNELS, Variant(QStringLiteral("A;B;")));
    EXPECT_TRUE(outputs().empty()) << "not while stopped";
    // Value events are switched on, and earlier events dropped, before the start, so the single
    // text event counted below belongs to the send made at the start.
    host.valueEvents(*field, true);
    host.clearEvents();
    host.start();
    EXPECT_EQ(outputs(), (std::vector<QString>{QStringLiteral("A;B;")}));
    auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, field);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->args.at(1).toInt(), 2);
    EXPECT_EQ(events[0]->args.at(2).toString(), QStringLiteral("A;B;"));
    probe->clear();
    host.clearEvents();
    put(ID_CHANNELS, Variant(QString()));
    EXPECT_EQ(outputs(), (std::vector<QString>{QString()})) << "an empty list goes out too";
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, field).empty()) << "but fires no text event";
    probe->clear();
    put(ID_SORTNAME, Variant(true));
    put(ID_NAME, Variant(QStringLiteral("A")));
    EXPECT_TRUE(outputs().empty()) << "only Channels sends";
    host.stop();
    put(ID_CHANNELS, Variant(QStringLiteral("A;")));
    EXPECT_TRUE(outputs().empty());
}

// A pulse is queued and handled when the message loop runs. Handling it opens the sheet; an
// accepted text becomes Channels and is sent on contact 2, and the push button gets setStatus 0
// back whether the sheet was accepted or cancelled.
TEST_F(ChanField, APulseOpensTheSheetAfterTheSendersCallAndReleasesTheButton) {
    answerSheet(QStringLiteral("Б;А;"));
    host.pushChannels(*field, {channel(QStringLiteral("А"), "мВ")});

    pulse();
    processPending();
    EXPECT_TRUE(modalDialogLog().empty()) << "not while the project is stopped";
    EXPECT_TRUE(releases().empty());

    host.start();
    probe->clear();
    struct Word { std::int32_t word, type; };
    // The first two words have the right type and the wrong number; the third is the bit pattern
    // of 1.0, so its type is wrong. Each is pumped separately, before the next one is sent.
    for (const Word& w : {Word{0, VT_KUV_LONG}, Word{2, VT_KUV_LONG}, Word{floatBits(1.0f), VT_KUV_FLOAT}}) {
        pulse(w.word, w.type);
        processPending();
    }
    EXPECT_TRUE(modalDialogLog().empty()) << "only the integer 1 is a pulse";

    pulse();
    EXPECT_TRUE(modalDialogLog().empty()) << "not opened inside the sender's call";
    pulse();   // a second pulse before the first is handled opens no second sheet
    processPending();
    const auto log = modalDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, QStringLiteral("Список каналов"));
    EXPECT_EQ(log[0].owner, field->wnd);
    EXPECT_EQ(channels(), QStringLiteral("Б;А;"));
    EXPECT_EQ(outputs(), (std::vector<QString>{QStringLiteral("Б;А;")}));
    EXPECT_EQ(releases(), (std::vector<std::pair<QString, std::int32_t>>{{QStringLiteral("setStatus"), 0}}));

    // Cancel: nothing changes, the button is released all the same.
    answerSheet(QStringLiteral("другое;"), false);
    probe->clear();
    pulse();
    processPending();
    EXPECT_EQ(channels(), QStringLiteral("Б;А;"));
    EXPECT_TRUE(outputs().empty());
    EXPECT_EQ(releases(), (std::vector<std::pair<QString, std::int32_t>>{{QStringLiteral("setStatus"), 0}}));

    // OK with the name filter on: the filtered list goes out.
    answerSheet(std::nullopt);
    // Channels still holds Б;А; from the first sheet, and this answerer leaves the box as it is.
    // Of the two pieces the filter text occurs in the second, so А; goes out.
    put(ID_SORTNAME, Variant(true));
    put(ID_NAME, Variant(QStringLiteral("А")));
    probe->clear();
    pulse();
    processPending();
    EXPECT_EQ(outputs(), (std::vector<QString>{QStringLiteral("А;")})) << "the text as it was, filtered";
}

// The settings message reaches the sheet without a pulse and without a running project. Accepting
// it writes Channels and sends the list, whereas a plain write of the property in the same stopped
// state sends nothing.
TEST_F(ChanField, TheSettingsMessageOpensTheSheetInTheDesignViewToo) {
    TestHost::Component& design = host.create(kProgId, false);
    TestHost::Component* pc = nullptr;
    Probe& p = host.createProbe(false, 0, &pc);
    host.link(design, 2, *pc, 8);
    setModalDialogAnswerer([](QDialog& d, const ModalDialogRequest&) {
        EXPECT_EQ(textBox(d)->toPlainText(), QStringLiteral("X;")) << "the page starts with Channels";
        EXPECT_EQ(textBox(d)->font().family(), QStringLiteral("Curier New"));
        textBox(d)->setPlainText(QStringLiteral("X;Y;"));
        return int(QDialog::Accepted);
    });
    put(ID_CHANNELS, Variant(QStringLiteral("X;")), &design);
    // SendMessage returns after the sheet has been answered, so no processPending is needed here,
    // unlike after a pulse.
    SendMessage(design.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    EXPECT_EQ(channels(&design), QStringLiteral("X;Y;"));
    ASSERT_EQ(p.received.size(), 1u);
    EXPECT_EQ(p.received[0].text, QStringLiteral("X;Y;"));
    EXPECT_EQ(p.received[0].type, VT_KUV_TEXT2);
}

// Commands start at 1000, and 1060 belongs to "Все каналы". Channels from position 60 on are
// therefore shifted by one: position 59 has 1059, position 60 has 1061. Without the shift the
// sixty-first channel and the item for the whole list would share a command.
TEST_F(ChanField, TheTextBoxMenuNumbersChannelsByPositionWithoutCollisions) {
    struct Case {
        std::size_t count;
        std::size_t chosen;   // list position, or count for "Все каналы"
    };
    // The sizes sit around that gap: 60 channels end just before it, 61 put one just after it, and
    // position 70 of 75 gets command 1071. A chosen value equal to the count, as in the last row,
    // selects the final item.
    for (const Case& c : {Case{3, 1}, Case{60, 59}, Case{61, 60}, Case{75, 70}, Case{75, 75}}) {
        Channels list;
        for (std::size_t i = 0; i < c.count; ++i) list.push_back(channel(QStringLiteral("К%1").arg(i), "мВ"));
        host.pushChannels(*field, list);
        clearPopupMenuLog();
        UINT allId = 0;
        // This runs while the dialog callback below is still active: the settings message opens
        // the sheet, its callback sends the right click, and the click asks for the menu. allId is
        // written here and read after both have returned.
        setPopupMenuAnswerer([&](const PopupMenuRequest& r) -> UINT {
            const auto& items = r.menu.items;
            allId = items.back().id;
            return c.chosen == c.count ? allId : items.at(c.chosen).id;
        });
        QString text;
        setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
            QPlainTextEdit* edit = textBox(d);
            edit->setPlainText(QStringLiteral("начало;"));
            QTextCursor cur = edit->textCursor();
            // setPlainText leaves the cursor at the start. It is moved to the end so that the
            // chosen name is appended after начало;.
            cur.movePosition(QTextCursor::End);
            edit->setTextCursor(cur);
            rightClick(edit);
            text = edit->toPlainText();
            return int(QDialog::Rejected);
        });
        SendMessage(field->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
        const auto log = popupMenuLog();
        ASSERT_EQ(log.size(), 1u) << c.count;
        const auto& items = log[0].menu.items;
        ASSERT_EQ(items.size(), c.count + 1);
        std::set<UINT> ids;
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(items[i].text, list[i].name);
            EXPECT_EQ(items[i].id, i < 60 ? 1000 + i : 1001 + i) << c.count << " at " << i;
            ids.insert(items[i].id);
        }
        EXPECT_EQ(items.back().text, QStringLiteral("Все каналы"));
        EXPECT_EQ(allId, 1060u);
        ids.insert(allId);
        EXPECT_EQ(ids.size(), c.count + 1) << "no two items share a command";
        QString expected = QStringLiteral("начало;");
        if (c.chosen == c.count)
            for (const auto& ch : list) expected += ch.name + u';';
        else
            expected += list[c.chosen].name + u';';
        EXPECT_EQ(text, expected) << c.count << ", chosen " << c.chosen;
    }
}

TEST_F(ChanField, TheTextBoxMenuReplacesASelectionAndNeedsAList) {
    setPopupMenuAnswerer([](const PopupMenuRequest& r) { return r.menu.items.at(1).id; });
    QString text;
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
        QPlainTextEdit* edit = textBox(d);
        edit->setPlainText(QStringLiteral("X;старое;Y;"));
        QTextCursor cur = edit->textCursor();
        // X and its semicolon take positions 0 and 1, старое; takes 2 to 8, and position 9 lies
        // just after it. KeepAnchor holds the first position as the other end of the selection.
        cur.setPosition(2);
        cur.setPosition(9, QTextCursor::KeepAnchor);   // "старое;"
        edit->setTextCursor(cur);
        rightClick(edit);
        text = edit->toPlainText();
        return int(QDialog::Accepted);
    });
    SendMessage(field->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    EXPECT_TRUE(popupMenuLog().empty()) << "no menu without a pushed list";
    EXPECT_EQ(text, QStringLiteral("X;старое;Y;"));

    host.pushChannels(*field, {channel(QStringLiteral("A"), "мВ"), channel(QStringLiteral("B"), "мВ")});
    SendMessage(field->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    ASSERT_EQ(popupMenuLog().size(), 1u);
    EXPECT_EQ(text, QStringLiteral("X;B;Y;"));
    EXPECT_EQ(channels(), QStringLiteral("X;B;Y;")) << "OK takes the page's text";
}

// The keys are the storage format: a value is found again under the spelling it was saved with.
// The five values differ from the defaults, so a property that was not loaded shows up when the
// two fields are compared.
TEST_F(ChanField, PersistsUnderItsNamesMisspellingIncluded) {
    put(ID_CHANNELS, Variant(QStringLiteral("A;B;")));
    put(ID_SORTNAME, Variant(true));
    put(ID_NAME, Variant(QStringLiteral("Ток")));
    put(ID_SORTCONVERSION, Variant(true));
    put(ID_CONVERSION, Variant(QStringLiteral("А")));
    PropertyBag bag;
    ASSERT_EQ(persist(*field)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Список каналов для сортировки"))->toString(), QStringLiteral("A;B;"));
    EXPECT_EQ(bag.find(QStringLiteral("Разрешение сортировки по имени"))->vt(), VT_I4) << "kept as a long";
    EXPECT_NE(bag.find(QStringLiteral("Разрешение сортировки по имени"))->toInt(), 0);
    EXPECT_EQ(bag.find(QStringLiteral("Часть имени канала для сортировки"))->toString(), QStringLiteral("Ток"));
    EXPECT_NE(bag.find(QStringLiteral("Разрешение сортировки по единице измерения"))->toInt(), 0);
    // The unit is stored under this exact spelling, and the next check makes sure that no second
    // key is written beside it. Changing the key would leave the units in existing bags unread.
    EXPECT_EQ(bag.find(QStringLiteral("Елиница измерения канала для сортировки"))->toString(), QStringLiteral("А"));
    EXPECT_FALSE(bag.contains(QStringLiteral("Единица измерения канала для сортировки")));

    TestHost::Component& b = host.create(kProgId);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    for (DISPID id : {ID_CHANNELS, ID_SORTNAME, ID_NAME, ID_SORTCONVERSION, ID_CONVERSION})
        EXPECT_EQ(host.get(b, id).toString(), host.get(*field, id).toString()) << id;

    struct Case {
        std::uint32_t version;
        const char* channels;
        const char* unit;
    };
    // The version decides what is read, not the presence of a key, since the copied bag holds them
    // all. At 0x10001 the unit is loaded, at 0x10000 it stays at the default мВ, and at 0xFFFF
    // Channels stays empty as well.
    for (const Case& k : {Case{0x10001, "A;B;", "А"}, Case{0x10000, "A;B;", "мВ"}, Case{0xFFFF, "", "мВ"}}) {
        PropertyBag old = bag;
        old.set(QStringLiteral("_Version"), Variant(k.version));
        TestHost::Component& c = host.create(kProgId);
        ASSERT_EQ(persist(c)->Load(old), S_OK);
        EXPECT_EQ(channels(&c), QString::fromUtf8(k.channels)) << std::hex << k.version;
        EXPECT_EQ(host.get(c, ID_CONVERSION).toString(), QString::fromUtf8(k.unit)) << std::hex << k.version;
    }
}

TEST_F(ChanField, ClosingLeavesNothingBehind) {
    answerSheet(QStringLiteral("Z;"));
    host.start();
    probe->clear();

    // A pulse waiting in the queue when the field goes: no sheet, nothing sent.
    pulse();
    // The handle is copied because field must not be followed after destroy. processPending then
    // gives the queued pulse its chance to act.
    const HWND w = field->wnd;
    host.destroy(*field);
    EXPECT_FALSE(IsWindow(w));
    processPending();
    EXPECT_TRUE(modalDialogLog().empty());
    EXPECT_TRUE(probe->received.empty());

    // The field goes while its sheet is open: the sheet goes with it, nothing is sent.
    TestHost::Component& f = host.create(kProgId);
    host.link(*probeComponent, 3, f, 1);
    host.link(f, 2, *probeComponent, 8);
    // f is created after host.start(), so it is put into run mode directly; a stopped field would
    // ignore the pulse.
    host.runMode(f, true);
    probe->clear();
    setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
        textBox(d)->setPlainText(QStringLiteral("Z;"));
        // The callback destroys the component that is waiting for its answer and then reports OK,
        // so the field's code comes back from the sheet with its window gone and must not send the
        // accepted text. The dialog goes with the field, so it is not touched after this call.
        host.destroy(f);
        return int(QDialog::Accepted);
    });
    const HWND fw = f.wnd;
    host.sendValue(f, 1, 1, VT_KUV_LONG);
    processPending();
    EXPECT_FALSE(IsWindow(fw));
    EXPECT_EQ(modalDialogLog().size(), 1u);
    EXPECT_TRUE(probe->received.empty()) << "neither the list nor the release after the close";
}
