// Property transfer between the two controls of a component.
#include "host_fixture.h"

#include <hostcore/PropertyStore.h>

#include <kuv/protocol.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Each test starts with one page that holds a single component with a control in each view. The
// design index comes from drop, and the operate record is taken to sit just before it in
// m_components, so operate is design - 1.
class TwinTransfer : public HostCoreTest {
protected:
    void SetUp() override {
        HostCoreTest::SetUp();
        page = addPage();
        design = drop(QStringLiteral("Kuv.TestTyped.1"), page, true, 10, 10, true);
        operate = design - 1;
    }
    TypedProbe* d() const { return typedProbe(*common, design); }
    TypedProbe* o() const { return typedProbe(*common, operate); }
    int page = 0, design = 0, operate = 0;
};

} // namespace

TEST_F(TwinTransfer, CopiesTheListedPropertiesAndNothingElse) {
    // The values are picked so that a wrong conversion shows. 5000000000 does not fit in 32 bits
    // and would arrive as 705032704 if it were cut to them.
    TypedProbe* src = d();
    src->m_long = 11;
    src->m_short = -12;
    src->m_float = 1.25f;
    src->m_double = 2.5;
    src->m_text = QStringLiteral("текст");
    src->m_flag = true;
    src->m_word = 13;
    src->m_dword = 14;       // DWORD rows are not copied
    src->m_big = 5000000000ll;
    src->m_ubig = 6000000000ull;
    src->m_int = -15;
    src->m_uint = 16;
    src->m_frameColor = 0x0000FF;
    src->SetHelpString(QStringLiteral("помощь"));
    src->SetVisibleAtRunTime(false);
    src->SetToolTip(QStringLiteral("подсказка"));
    src->SetQueue(77);
    // The caption is set on the table record and not on the control, so the check on the operate
    // side can tell which of the two is the source.
    common->m_components[std::size_t(design)].caption = QStringLiteral("Имя из таблицы");

    CPropertyStore store(*common);
    // Besides filling pairs(), collecting sets the twin reference on the component's record, which
    // is checked below.
    store.CollectPairs(common->m_pages[0].design);
    ASSERT_EQ(store.pairs().size(), 1u);
    EXPECT_EQ(store.pairs()[0].ownIndex, design);
    EXPECT_EQ(store.pairs()[0].twinIndex, operate);
    EXPECT_EQ(common->m_components[std::size_t(design)].twin.get(), control(operate)) << "the twin reference is set";
    store.TransferProperties(common->m_pages[0].design);

    TypedProbe* dst = o();
    EXPECT_EQ(dst->m_long, 11);
    EXPECT_EQ(dst->m_short, -12);
    EXPECT_FLOAT_EQ(dst->m_float, 1.25f);
    EXPECT_DOUBLE_EQ(dst->m_double, 2.5);
    EXPECT_EQ(dst->m_text, QStringLiteral("текст"));
    EXPECT_TRUE(dst->m_flag);
    EXPECT_EQ(dst->m_word, 13);
    EXPECT_EQ(dst->m_big, 5000000000ll);
    EXPECT_EQ(dst->m_ubig, 6000000000ull);
    EXPECT_EQ(dst->m_int, -15);
    EXPECT_EQ(dst->m_uint, 16u);
    EXPECT_EQ(dst->m_frameColor, 0x0000FF);
    EXPECT_EQ(dst->GetCaption(), QStringLiteral("Имя из таблицы")) << "the caption comes from the host table";
    EXPECT_EQ(dst->m_sHelpString, QStringLiteral("помощь"));
    EXPECT_FALSE(dst->m_bVisibleInRun);
    // The source held 14 here and 77 in the queue, so these last checks prove that the target kept
    // its own values.
    EXPECT_EQ(dst->m_dword, 0u);
    EXPECT_TRUE(dst->m_sToolTip.isEmpty()) << "base members are copied only for a single selection";
    EXPECT_EQ(dst->m_nQueue, 20) << "hidden members are not copied";
}

TEST_F(TwinTransfer, ARefusedPropertyLeavesTheOthersCopied) {
    d()->m_locked = 3;
    d()->m_long = 4;
    d()->m_text = QStringLiteral("после");
    // The target, not the source, refuses the value. m_locked therefore stays 0 instead of
    // becoming 3, while the other two values still arrive.
    o()->m_lockedRefuses = true;
    common->TransferTwinProperties(common->m_pages[0].design);
    EXPECT_EQ(o()->m_locked, 0);
    EXPECT_EQ(o()->m_long, 4);
    EXPECT_EQ(o()->m_text, QStringLiteral("после"));
}

TEST_F(TwinTransfer, SwitchingViewsBackAndForthLosesNothing) {
    d()->m_big = -5000000000ll;
    d()->m_float = 0.1f;
    common->TransferTwinProperties(common->m_pages[0].design);
    o()->m_long = 99;     // edited in the operate view
    // The view passed in is the side copied from. Passing operate carries the edited 99 back to
    // the design control, and the values that went over first must return unchanged.
    common->TransferTwinProperties(common->m_pages[0].operate);
    EXPECT_EQ(d()->m_long, 99);
    EXPECT_EQ(d()->m_big, -5000000000ll);
    EXPECT_FLOAT_EQ(d()->m_float, 0.1f);
    // The operate instance is asked to lay itself out again; the design one is not.
    common->TransferTwinProperties(common->m_pages[0].design);
    Msg m;
    // PM_NOREMOVE leaves the message queued, and the equal lower and upper bounds let no other
    // message satisfy the check.
    EXPECT_TRUE(PeekMessage(&m, control(operate)->hwnd(), WM_KUV_GET_CONTACTS, WM_KUV_GET_CONTACTS, PM_NOREMOVE));
}

TEST_F(TwinTransfer, AComponentWithoutATwinFormsNoPair) {
    // Without the last argument that SetUp passes, the component gets no twin, so the page still
    // yields one pair.
    const int single = drop(QStringLiteral("Kuv.TestTyped.1"), page, true, 200, 10);
    typedProbe(*common, single)->m_long = 5;
    CPropertyStore store(*common);
    store.CollectPairs(common->m_pages[0].design);
    ASSERT_EQ(store.pairs().size(), 1u);
    EXPECT_EQ(store.pairs()[0].ownIndex, design);
    // Each call rebuilds the list, so a view without components leaves it empty instead of keeping
    // the earlier pair.
    store.CollectPairs(0);
    EXPECT_TRUE(store.pairs().empty());
    // A twin whose record changed its ProgID is skipped.
    store.CollectPairs(common->m_pages[0].design);
    common->m_components[std::size_t(operate)].progId = QStringLiteral("Kuv.Other.1");
    d()->m_long = 8;
    store.TransferProperties(common->m_pages[0].design);
    EXPECT_NE(o()->m_long, 8);
}
