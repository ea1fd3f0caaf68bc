/*
 * Takes arrays that arrive on a block's input contacts, computes on them and sends the results on
 * its output contacts. RefreshData2 of a template first gets hold of the array, then runs the
 * member's computation and last gives the notice; Calculate repeats the computation from the kept
 * copies alone and does nothing when none is held. The spec sets the contacts, the buffers, the
 * minimum count and whether copies are kept. OnCreateComponent must run before a template that
 * produces arrays computes, because it takes the buffers that results(i) indexes without a bounds
 * check.
 */
#include "ArrayBlocks.h"

#include <KuvIpp.h>

#include <algorithm>

namespace kuv {

ArrayContactSpec arrayInputContact(std::int32_t number, const char* name, const char* description, float y,
                                   bool flag1) {
    ArrayContactSpec c;
    c.number = number;
    c.name = name;
    c.description = description;
    c.x = 0.0f;
    c.y = y;
    c.side = CONTACT_INPUT;
    c.contactType = IN_PARRAY;
    c.valueKind = ARRAY_FLOAT;
    c.flag1 = flag1;
    return c;
}

ArrayContactSpec arrayOutputContact(std::int32_t number, const char* name, const char* description, float y) {
    ArrayContactSpec c;
    c.number = number;
    c.name = name;
    c.description = description;
    c.x = 1.0f;
    c.y = y;
    c.side = CONTACT_OUTPUT;
    c.contactType = OUT_PARRAY;
    c.valueKind = ARRAY_FLOAT;
    c.flag1 = c.flag2 = true;
    return c;
}

ArrayContactSpec floatOutputContact(std::int32_t number, const char* name, const char* description, float y) {
    // Starts from the array output so that the position, the side and both flags stay the same for
    // both kinds of output.
    ArrayContactSpec c = arrayOutputContact(number, name, description, y);
    c.contactType = OUT_SIGNAL;
    c.valueKind = VALUE_FLOAT;
    return c;
}

// ---- the shared block -------------------------------------------------------------------------

CKuvArrayBlock::CKuvArrayBlock(const ArrayBlockSpec& spec, int inputs) : m_spec(spec), m_inputs(std::size_t(inputs)) {
    // m_spec is a reference, so the spec handed in has to outlive the block. IPP picks its code
    // for the processor here, before a member calls it.
    ippInit();
}

int CKuvArrayBlock::OnCreateComponent() {
    const QString title = QString::fromUtf8(m_spec.title);
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(m_spec.caption ? QString::fromUtf8(m_spec.caption) : title);
    for (const ArrayContactSpec& c : m_spec.contacts)
        AddContact(c.number, QString::fromUtf8(c.name), QString::fromUtf8(c.description), c.x, c.y, c.side,
                   c.contactType, c.valueKind, c.flag1, c.flag2, true);
    AddPropertyManagerContact();
    m_results.resize(std::size_t(m_spec.resultBuffers));
    for (ResultBuffer& b : m_results) b.acquire(*this);
    // select() compares with the stored texts, so this has to come before a selection by
    // translated text.
    for (ChoiceProperty* c : m_choices) c->translate(*this);
    OnBlockCreated();
    return 0;
}

LRESULT CKuvArrayBlock::OnRunMode(WPARAM wParam, LPARAM lParam) {
    const LRESULT r = CKuvBasicOle::OnRunMode(wParam, lParam);
    // After the clear, Calculate of the templates sends nothing until new arrays arrive.
    if (m_spec.forgetOnRunMode)
        for (ArrayInput& in : m_inputs) in.clear();
    return r;
}

bool CKuvArrayBlock::KeepArriving(std::int32_t pin, Address data, std::int32_t count, std::int32_t kind) {
    // Contacts count from 1 and inputs from 0: with two inputs, contact 2 fills m_inputs[1] and
    // contact 3 is refused.
    if (pin < 1 || pin > std::int32_t(m_inputs.size()) || kind == ARRAY_STRING) return false;
    m_inputs[std::size_t(pin - 1)].receive(data, count);
    return true;
}

void CKuvArrayBlock::NoticeArray(std::int32_t pin, Address data, std::int32_t count, std::int32_t kind) {
    // The qualified call goes straight to the base; a virtual one would enter the template's
    // RefreshData2, which calls this method again without end.
    if (!m_spec.arrayNotice) return;
    // The array's own count: one element more would have the host read past the sender's array.
    CKuvBasicOle::RefreshData2(0, pin, QString(), data, boundedCount(data, count), kind);
}

// A pointer to the sender's array is good only during the call; one to the kept copy lasts until
// the input is next filled or cleared. Null comes back with a count of 0.
const float* CKuvArrayBlock::arrivingArray(int i, Address data, std::int32_t count, std::int32_t* n) {
    ArrayInput& in = m_inputs[std::size_t(i)];
    *n = boundedCount(data, count);
    const float* x = data.as<const float>();
    // An array in one of the block's result buffers would change under the computation.
    const std::uintptr_t from = std::uintptr_t(x), to = from + std::uintptr_t(*n) * sizeof(float);
    bool own = false;
    // Half-open ranges: for a buffer at bytes 1000 to 2001000, an array starting at 2000980
    // overlaps it, while one starting at 2001000 does not.
    for (const ResultBuffer& b : m_results) {
        const std::uintptr_t start = std::uintptr_t(b.data), end = start + KUV_MAX_ARRAY * sizeof(float);
        own = own || (b.data && from < end && to > start);
    }
    if (m_spec.keepsInputs || own) {
        in.receive(data, count);
        *n = in.count();
        return in.data();
    }
    // An earlier array from an own buffer may have left a copy here; without the clear, a later
    // Calculate would compute on that old array.
    in.clear();
    return *n > 0 ? x : nullptr;
}

void CKuvArrayBlock::SendResult(std::int32_t contact, const float* data, std::int32_t count) {
    SendRefreshData2(contact, m_sHelpString, data, std::clamp(count, 0, KUV_MAX_ARRAY));
}

// ---- array -> number -------------------------------------------------------------------------------

namespace {

// Overwrites these three fields, so it comes last in a spec function. The input description is not
// applied here, as the contacts have already used it.
ArrayBlockSpec withOptions(ArrayBlockSpec s, const ArraySpecOptions& o) {
    s.keepsInputs = o.keepsInputs;
    s.minimumCount = o.minimumCount;
    s.persistFrom = o.persistFrom;
    return s;
}

} // namespace

ArrayBlockSpec reductionSpec(const char* title, const ArraySpecOptions& options) {
    ArrayBlockSpec s;
    s.title = title;
    s.contacts = {arrayInputContact(1, "{ Y }", options.inputDescription, 0.5f, true),
                  floatOutputContact(2, "Число(Yn)", "Выходное значение", 0.5f)};
    return withOptions(s, options);
}

// A spec without a signal output leaves m_output at its default, contact 2.
CKuvArrayReductionCtrl::CKuvArrayReductionCtrl(const ArrayBlockSpec& spec) : CKuvArrayBlock(spec, 1) {
    for (const ArrayContactSpec& c : spec.contacts)
        if (c.contactType == OUT_SIGNAL) {
            m_output = c.number;
            break;
        }
}

std::int32_t CKuvArrayReductionCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data,
                                                  std::int32_t count, std::int32_t kind) {
    if (pinNum == 1) {
        std::int32_t n = 0;
        // Runs even when the member does not evaluate on arrival, since this is what makes the
        // copy. Such a member needs keepsInputs, or Calculate has no array to work on.
        const float* x = arrivingArray(0, data, count, &n);
        if (EvaluatesOnArrival()) CalculateOn(x, n);
    }
    NoticeArray(pinNum, data, count, kind);
    return 0;
}

void CKuvArrayReductionCtrl::Calculate() { CalculateOn(input(0).data(), input(0).count()); }

void CKuvArrayReductionCtrl::CalculateOn(const float* x, std::int32_t n) {
    // The test for n <= 0 still holds off empty arrays when a spec sets a minimum count of 0.
    if (!x || n <= 0 || n < spec().minimumCount) return;
    float result = 0;
    if (Reduce(x, n, result)) SendFloat(m_output, result);
}

CKuvArrayExtremumCtrl::CKuvArrayExtremumCtrl(const ArrayBlockSpec& spec, const char* typeHelp, Finder find)
    : CKuvArrayReductionCtrl(spec), m_find(find), m_type(typeHelp) {
    // The base stores a pointer to m_type, so the object must stay at its address.
    addChoice(m_type);
}

void CKuvArrayExtremumCtrl::SetType(const QString& text) {
    // Selected before the recalculation because Reduce reads the index. Unknown text selects the
    // default and still recalculates.
    m_type.select(text);
    RecalculateWhenRunning();
    SetModifiedFlag();
}

bool CKuvArrayExtremumCtrl::Reduce(const float* x, std::int32_t n, float& result) {
    int index = 0;
    // IPP reports errors as negative values and warnings as positive ones, so a result with a
    // warning is still sent.
    if (m_find(x, n, &result, &index) < 0) return false;
    // The index counts from 0: a maximum finder on {4, 9, 2} gives 9 for choice 0 and 1 for choice
    // 1.
    if (m_type.index() == 1) result = float(index);
    return true;
}

// ---- array -> array -----------------------------------------------------------------------------------

ArrayBlockSpec elementwiseSpec(const char* title, const ArraySpecOptions& options) {
    ArrayBlockSpec s;
    s.title = title;
    s.contacts = {arrayInputContact(1, "{ Y }", options.inputDescription, 0.5f),
                  arrayOutputContact(2, "A{ Y }", "Выходной массив", 0.5f)};
    // CalculateOn reads results(0) unconditionally, so a map block needs at least this one buffer.
    s.resultBuffers = 1;
    s.forgetOnRunMode = true;
    return withOptions(s, options);
}

CKuvArrayMapCtrl::CKuvArrayMapCtrl(const ArrayBlockSpec& spec) : CKuvArrayBlock(spec, 1) {}

std::int32_t CKuvArrayMapCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data,
                                            std::int32_t count, std::int32_t kind) {
    if (pinNum == 1) {
        std::int32_t n = 0;
        const float* x = arrivingArray(0, data, count, &n);
        CalculateOn(x, n);
    }
    NoticeArray(pinNum, data, count, kind);
    return 0;
}

void CKuvArrayMapCtrl::Calculate() { CalculateOn(input(0).data(), input(0).count()); }

void CKuvArrayMapCtrl::CalculateOn(const float* x, std::int32_t n) {
    float* y = results(0);
    if (!x || n <= 0 || n < spec().minimumCount || !y) return;
    // x never lies in y here: an array from an own buffer was copied on arrival, so Transform can
    // write y while it reads x. A returned count of 0 is sent as an empty array.
    const std::int32_t m = Transform(x, n, y);
    if (m >= 0) SendResult(2, y, m);
}

// ---- two arrays -> arrays -----------------------------------------------------------------------------

ArrayBlockSpec pairSpec(const char* title, const char* caption) {
    ArrayBlockSpec s;
    s.title = title;
    s.caption = caption;
    // The module macro turns this into library version 1.0, and it still reaches the default
    // persistFrom.
    s.version = 0x10000;
    s.resultBuffers = 2;
    s.forgetOnRunMode = true;
    return s;
}

CKuvArrayPairCtrl::CKuvArrayPairCtrl(const ArrayBlockSpec& spec) : CKuvArrayBlock(spec, 2) {}

std::int32_t CKuvArrayPairCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data,
                                             std::int32_t count, std::int32_t kind) {
    if (pinNum == 1 || pinNum == 2) {
        // Copies whatever keepsInputs says, because the other array comes in a separate call. An
        // empty array replaces the kept one and stops the computation until that contact gets a
        // new one.
        input(pinNum - 1).receive(data, count);
        Calculate();
    }
    NoticeArray(pinNum, data, count, kind);
    return 0;
}

void CKuvArrayPairCtrl::Calculate() {
    const ArrayInput& a = input(0);
    const ArrayInput& b = input(1);
    if (a.empty() || b.empty()) return;
    // Checked up front so that Combine can write to each buffer without a test of its own.
    for (int i = 0; i < spec().resultBuffers; ++i)
        if (!results(i)) return;
    Combine(a.data(), a.count(), b.data(), b.count());
}

ArrayBlockSpec coordinatesSpec(const char* title, const char* caption, const ArrayContactText (&c)[4]) {
    ArrayBlockSpec s = pairSpec(title, caption);
    s.contacts = {arrayInputContact(1, c[0].name, c[0].description, 1.0f / 3.0f),
                  arrayInputContact(2, c[1].name, c[1].description, 2.0f / 3.0f),
                  arrayOutputContact(3, c[2].name, c[2].description, 1.0f / 3.0f),
                  arrayOutputContact(4, c[3].name, c[3].description, 2.0f / 3.0f)};
    return s;
}

void CKuvArrayCoordinatesCtrl::Combine(const float* a, std::int32_t na, const float* b, std::int32_t nb) {
    // With 5 and 3 elements, three pairs are converted and the last two of the longer array are
    // ignored.
    const std::int32_t n = std::min(na, nb);
    m_convert(a, b, results(0), results(1), n);
    SendResult(3, results(0), n);
    SendResult(4, results(1), n);
}

} // namespace kuv
