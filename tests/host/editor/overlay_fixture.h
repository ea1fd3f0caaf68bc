#pragma once
// Scenes of the overlay's tests: a hand-built fixture with every kind of
// object at known places, and host tables (CCommon) with stub controls.
#include "OverlayScene.h"

#include <hostcore/Common.h>

#include <kuv/control.h>

#include <vector>

namespace kuv::test {

// A control without a window: enough for the tables' lookups.
class StubControl : public Control {
    KUV_DECLARE_DISPATCH()
};

inline const DispatchTable& StubControl::staticDispatchTable() {
    static const DispatchTable t(nullptr, QStringLiteral("_DStub"), {}, {});
    return t;
}

inline overlay::SceneContact contact(int number, int kind, int type, float fx, float fy) {
    overlay::SceneContact c;
    c.number = number;
    c.kind = kind;
    c.type = type;
    c.fx = fx;
    c.fy = fy;
    c.name = QStringLiteral("c%1").arg(number);
    return c;
}

inline overlay::SceneBlock block(int index, float left, float bottom, float w, float h, const QString& caption) {
    overlay::SceneBlock b;
    b.index = index;
    b.rect = {left, bottom, left + w, bottom + h};
    b.caption = caption;
    return b;
}

// The fixture (world units, seen at zoom 1 in a 600 x 400 view centred on 0):
//   0  GroupBox (-280, 60)-(-80, 160), selected
//   1  block (-200, -40) 62 x 52: 1 left type 2, 2 right type 1, 3 bottom type 19, 4 right power type 9
//   2  block (0, -40) 62 x 52: 1 left type 2
//   3  block (30, -20) 62 x 52 over block 2
//   4  block (-200, -180) 62 x 52: 1 top type 20, 2 right type 13
//   link 0: 1.2 -> 2.1; link 1 (vertical): 1.3 -> 4.1; link 2: a tag at 4.2 (other page)
inline overlay::Scene fixtureScene() {
    using namespace overlay;
    Scene s;
    SceneBlock g = block(0, -280, 60, 200, 100, QStringLiteral("Группа"));
    g.groupBox = true;
    g.selected = true;
    g.backColor = 0x80C0FF;
    s.groups.push_back(g);

    SceneBlock b1 = block(1, -200, -40, 62, 52, QStringLiteral("Генератор"));
    b1.contacts = {contact(1, 1, 2, 0, 0.5f), contact(2, 2, 1, 1, 0.5f), contact(3, 6, 19, 0.5f, 0),
                   contact(4, 2, 9, 1, 0.8f)};
    s.blocks.push_back(b1);
    SceneBlock b2 = block(2, 0, -40, 62, 52, QStringLiteral("Сумма"));
    b2.contacts = {contact(1, 1, 2, 0, 0.5f)};
    s.blocks.push_back(b2);
    s.blocks.push_back(block(3, 30, -20, 62, 52, QStringLiteral("Поверх")));
    SceneBlock b4 = block(4, -200, -180, 62, 52, QStringLiteral("Управление"));
    b4.contacts = {contact(1, 5, 20, 0.5f, 1), contact(2, 2, 13, 1, 0.5f)};
    s.blocks.push_back(b4);

    SceneLink l0;
    l0.index = 0;
    l0.start = {-138, -14};
    l0.end = {0, -14};
    l0.curve = true;
    l0.color = 0x008000;
    s.links.push_back(l0);
    SceneLink l1;
    l1.index = 1;
    l1.start = {-169, -40};
    l1.end = {-169, -128};
    l1.curve = true;
    l1.vertical = true;
    l1.color = 0x098AFF;
    s.links.push_back(l1);
    SceneTag t;
    t.link = 2;
    t.at = {-138, -154};
    t.text = QStringLiteral("Страница 2");
    t.fill = 0xC0C0C0;
    t.outline = 0x000000;
    s.tags.push_back(t);
    return s;
}

inline overlay::ViewState fixtureView() {
    overlay::ViewState v;
    v.camera.width = 600;
    v.camera.height = 400;
    return v;
}

// Host tables with design records (stub controls) in views.
struct Tables {
    CCommon common;
    std::vector<ComPtr<Control>> controls;

    // A design record in view with its block at (left, top) page units of w x h.
    int add(HWND view, int wnd, const QString& caption, HostRect block, bool groupBox = false) {
        ComponentInfo r;
        if (!groupBox) {
            r.control = makeObject<StubControl>();
            controls.push_back(r.control);
        } else {
            r.progId = QStringLiteral("GroupBox");
        }
        r.view = view;
        r.caption = caption;
        r.main = r.block = block;
        const int i = common.AppendComponent(std::move(r));
        if (!groupBox) common.SetWindowIdentifier(i, wnd);
        return i;
    }
    void addContact(int index, int number, int kind, int type, float x, float yFromTop) {
        ComponentInfo& r = common.m_components[std::size_t(index)];
        const HostRect keep = r.block;
        r.SetContact(number, QStringLiteral("k%1").arg(number), {}, x, yFromTop, kind, type, 0, false, false, true);
        r.main = r.block = keep;
    }
    int link(int from, int fromContact, int to, int toContact) {
        LinkInfo l;
        l.firstWnd = common.m_components[std::size_t(from)].wnd;
        l.secondWnd = common.m_components[std::size_t(to)].wnd;
        l.firstContNum = fromContact;
        l.secondContNum = toContact;
        l.firstIndex = from;
        l.secondIndex = to;
        l.sameView = common.m_components[std::size_t(from)].view == common.m_components[std::size_t(to)].view;
        common.m_links.push_back(l);
        return int(common.m_links.size()) - 1;
    }
};

} // namespace kuv::test
