/*
 * Turns property texts and contact values into numbers and carries settings and results between a
 * spectrum control and its unit. At run the unit is attached and gets the whole parameter list;
 * later changes go out singly through SendParam, which is silent unless the project runs and the
 * unit is live. The unit's event leads to OnUnitResult, where a derived control calls
 * ReadUnitResult and then SendOutput, so the data pass from the receive buffer through an output
 * buffer to a contact. CreateSpectrum has to come before SetUpUnit and AllocOutputBuffers, which
 * need the window.
 */
#include "SpectrumFamily.h"

#include <FrontEndInputs.h>
#include <KuvFile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv::spectrum {

// ---- words and numbers ------------------------------------------------------------------------------

ChoiceWords::ChoiceWords(std::initializer_list<const char*> russian) {
    m_words.reserve(russian.size());
    for (const char* w : russian) m_words.push_back(QString::fromUtf8(w));
}

// Replaces the words in place, so find() and match() compare with the translated texts from then
// on.
void ChoiceWords::translate(CKuvBasicOle& owner) {
    for (QString& w : m_words) w = owner.Translate(w);
}

std::int32_t ChoiceWords::find(const QString& text) const {
    const QString t = text.trimmed();
    for (std::size_t i = 0; i < m_words.size(); ++i)
        if (m_words[i].trimmed() == t) return std::int32_t(i);
    return -1;
}

// The index is the caller's own field, so a reset lasts beyond this call. An empty list answers an
// empty text and leaves the index alone.
QString ChoiceWords::get(std::int32_t& index, std::int32_t fallback) const {
    if (m_words.empty()) return QString();
    if (index < 0 || index >= size()) index = std::clamp(fallback, 0, size() - 1);
    return m_words[std::size_t(index)];
}

std::int32_t ChoiceWords::match(const QString& text, std::int32_t current, std::int32_t fallback) const {
    const std::int32_t i = find(text);
    if (i >= 0) return i;
    return fallback < 0 ? current : fallback;
}

// Unlike get(), the fallback is not clamped: it must lie in 0..count-1 and the range inside the
// list, because word() throws on a bad position.
QString ChoiceWords::getIn(std::int32_t& index, std::int32_t first, std::int32_t count, std::int32_t fallback) const {
    if (index < 0 || index >= count) index = fallback;
    return word(first + index);
}

std::int32_t ChoiceWords::findIn(const QString& text, std::int32_t first, std::int32_t count,
                                 std::int32_t fallback) const {
    const QString t = text.trimmed();
    for (std::int32_t i = 0; i < count; ++i)
        if (word(first + i).trimmed() == t) return i;
    return fallback;
}

namespace {
// The fraction's position among the words.
constexpr std::int32_t kFractionWord[] = {0, 2, 1, 3};
} // namespace

// The words stand in another order than the fractions: fraction 1 (1/3) reads word 2, and fraction
// 2 (1/12) reads word 1.
QString FractionWord(const ChoiceWords& words, std::int32_t& fraction) {
    if (fraction < 0 || fraction > 3) fraction = 1;
    return words.word(kFractionWord[fraction]);
}

std::int32_t FractionOf(const ChoiceWords& words, const QString& text) {
    std::int32_t fraction = 1;
    // Runs over all four without stopping, so the last of several equal words wins; the list must
    // hold at least four.
    for (std::int32_t i = 0; i < 4; ++i)
        if (words.word(kFractionWord[i]).trimmed() == text.trimmed()) fraction = i;
    return fraction;
}

std::int32_t SwitchValue(std::int32_t value, std::int32_t type, const QString& text) {
    switch (type) {
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN: {
        // The contact carries a float as its bit pattern. Testing the integer instead would take
        // -0.0, whose sign bit is set, for on.
        const float f = bitsFloat(value);
        if (std::isnan(f) || f == 0.0f) return 0;
        return f > 0 ? 1 : -1;
    }
    case VT_KUV_TEXT:
    case VT_KUV_TEXT2: {
        bool ok = false;
        // A decimal comma is accepted: "0,5" reads as 0.5 and gives 1. A text that is no number
        // counts as off.
        const double d = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || std::isnan(d) || d == 0.0) return 0;
        return d > 0 ? 1 : -1;
    }
    default:
        return value == 0 ? 0 : value > 0 ? 1 : -1;
    }
}

QString DecimationText(std::int32_t k) {
    k = std::clamp(k, 0, kMaxDecimationExponent);
    // The half rounds the result of pow before the cast cuts it, so a value just under 1000 still
    // prints as "1000".
    return QString::number(std::int64_t(std::pow(10.0, double(k)) + 0.5));
}

std::optional<std::int32_t> DecimationExponent(const QString& text) {
    bool ok = false;
    const double x = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(x) || x <= 0.0) return std::nullopt;
    // Truncation toward zero, as the rounding rule has it.
    const std::int32_t k = std::int32_t(std::clamp(std::log10(x) + 0.5, -1e6, 1e6));
    // The cast cuts toward zero, which widens the range for k = 0: 0.05 gives -0.80 and so 0,
    // while 0.02 gives -1.20 and so -1, which is refused. Above 1 the switch lies near 3.16 times
    // a power: 300 gives 2, 400 gives 3.
    if (k < 0 || k > kMaxDecimationExponent) return std::nullopt;
    return k;
}

float ClampFloat(float v, float lo, float hi) {
    // std::clamp would hand a NaN back unchanged, as both its comparisons are false.
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

std::int32_t ClampLong(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::clamp(v, lo, hi); }

QStringList SplitNames(const QString& helpString) {
    QStringList out;
    if (helpString.isEmpty()) return out;
    const QString copy = helpString + QLatin1Char(';');
    // Skipping empty pieces moves the later ones up: "a;;b" gives two entries, with b at 1 and not
    // at 2.
    for (const QString& piece : copy.split(QLatin1Char(';')))
        if (!piece.isEmpty()) out.push_back(piece);
    return out;
}

// ---- the control ------------------------------------------------------------------------------------

CKuvSpectrumBase::CKuvSpectrumBase(Link link, std::int32_t receiveSize)
    : m_link(link), m_receive(std::size_t(std::max(receiveSize, 0)), 0.0f) {}

CKuvSpectrumBase::~CKuvSpectrumBase() = default;

int CKuvSpectrumBase::CreateSpectrum(const QString& title) {
    SetConnectToServer();
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    return 0;
}

void CKuvSpectrumBase::SetUpUnit(const QString& unitName) {
    m_unit.SetUnitName(unitName);
    m_unit.SetParent(hwnd(), this);
}

void CKuvSpectrumBase::AddSpectrumContact(std::int32_t number, const char* caption, const char* description, float x,
                                          float y, std::int32_t kind, std::int32_t type, std::int32_t valueKind,
                                          bool flag1, bool flag2) {
    AddContact(number, QString::fromUtf8(caption), QString::fromUtf8(description), x, y, kind, type, valueKind, flag1,
               flag2, true);
}

void CKuvSpectrumBase::AddArrayOutputs(std::initializer_list<ArrayContact> outputs) {
    for (const ArrayContact& o : outputs)
        AddSpectrumContact(o.number, o.caption, o.description, 1.0f, o.y, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true,
                           true);
}

// The list callback goes first, so it can no longer reach the derived control's settings while the
// window is destroyed. Clearing m_pAttached makes UnitLive false before the base closes.
void CKuvSpectrumBase::OnClose() {
    m_unit.sendList = nullptr;
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    m_unit.m_pAttached = nullptr;
    CKuvBasicOle::OnClose();
}

// Lets through event 1 from source ids 1001 to 1101; other events are ignored.
void CKuvSpectrumBase::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    // The event's arguments are not used.
    if (m_link == Link::OwnUnit && id == 1 && sourceId >= kFirstUnitId && sourceId <= kLastUnitId) OnUnitResult();
}

LRESULT CKuvSpectrumBase::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVICE_MODE && m_link == Link::OwnUnit) return OnServiceMode(w);
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvSpectrumBase::OnServiceMode(WPARAM w) {
    m_unit.SetServiceMode(std::int16_t(w));
    return 0;
}

LRESULT CKuvSpectrumBase::OnRunMode(WPARAM w, LPARAM l) {
    // The base goes first and m_bRunning is read after its handling. Its return value is dropped;
    // this method answers 0.
    CKuvBasicOle::OnRunMode(w, l);
    if (m_link != Link::OwnUnit) return 0;
    if (m_bRunning) {
        // Without a successful attach neither the list nor the service mode is sent. The list
        // brings the unit up to date with settings changed while SendParam was silent.
        if (m_unit.Attach(1)) {
            m_unit.SendParams();
            m_unit.SetServiceMode(0);
        }
    } else {
        m_unit.Attach(0);
    }
    return 0;
}

// ---- outputs ----------------------------------------------------------------------------------------

void CKuvSpectrumBase::AllocOutputBuffers(std::int32_t buffers, std::int32_t floats) {
    floats = std::clamp(floats, 0, KUV_MAX_ARRAY);
    for (std::int32_t k = 0; k < buffers; ++k) {
        OutputBuffer b;
        Address address;   // null until the host answers
        fireEvent(EVENT_KUV_ALLOC_SHARED_BUFFER, std::int32_t(hwnd()), true, floats, &b.index, &address);
        if (float* lent = address.as<float>()) {
            b.data = lent;
            b.lent = true;
        } else {
            // The operator view lends none.
            m_private.emplace_back(new float[std::size_t(std::max(floats, 1))]());
            // Points at the array itself, not at its owner in m_private, so it stays valid when
            // that vector grows. At least one zeroed float is allocated, which keeps the pointer
            // usable even for a capacity of 0.
            b.data = m_private.back().get();
        }
        b.capacity = floats;
        // Appends, so buffer k of SendOutput matches the k-th allocation counted over all calls.
        m_outputs.push_back(b);
    }
}

void CKuvSpectrumBase::SplitOutputNames() { m_outputNames = SplitNames(m_sHelpString); }

QString CKuvSpectrumBase::OutputName(std::size_t j) const {
    // With two names in the list, entry 1 gives the second one and entry 5 the whole help string.
    return qsizetype(j) < m_outputNames.size() ? m_outputNames[qsizetype(j)] : m_sHelpString;
}

std::int32_t CKuvSpectrumBase::SendOutput(std::size_t k, std::int32_t contact, std::size_t nameEntry, const float* src,
                                          std::int32_t n) {
    if (k >= m_outputs.size()) return 0;
    OutputBuffer& b = m_outputs[k];
    // A negative count becomes 0. The contact is refreshed even then, with an empty array; an
    // unknown buffer number alone sends nothing.
    n = std::clamp(n, 0, b.capacity);
    if (!src) n = 0;
    // A source that already is the output buffer needs no copy, and memmove allows ranges that
    // overlap.
    if (n > 0 && b.data != src) std::memmove(b.data, src, std::size_t(n) * sizeof(float));
    SendRefreshData2(contact, OutputName(nameEntry), b.data, n);
    return n;
}

// ---- the unit ---------------------------------------------------------------------------------------

bool CKuvSpectrumBase::ReadUnitResult(UnitResult* out) {
    UnitResult r;
    const std::int32_t room = receiveSize();
    if (room <= 0) return false;
    // The room goes along with the buffer to bound what is written. On failure *out keeps its old
    // content, though the receive buffer may have changed.
    if (m_unit.GetState(&r.announced, m_receive.data(), &r.kind, room) != 0) return false;
    if (r.announced < 0) return false;   // no count at all: nothing to pass on
    // With room for 50000 floats and 60000 announced, count is 50000 and announced stays 60000,
    // which makes cut() true.
    r.count = std::clamp(r.announced, 0, room);
    *out = r;
    return true;
}

void CKuvSpectrumBase::SendParam(std::int32_t number, double value) {
    // A value that is not sent is not queued; the caller must keep it in a field that the
    // parameter list reads at the next run.
    if (m_bRunning && UnitLive()) m_unit.SetParam(number, value);
}

void CKuvSpectrumBase::SendParamAlways(std::int32_t number, double value) {
    if (UnitLive()) m_unit.SetParam(number, value);
}

void CKuvSpectrumBase::SendSwitch(bool on) { SendParam(on ? 255 : 127, 0.0); }

void CKuvSpectrumBase::SetFlag(std::int32_t& field, bool v, std::int32_t parameter) {
    field = v ? -1 : 0;
    // Sends the stored form, so yes goes out as -1.0 and no as 0.0.
    SendParam(parameter, field);
    SetModifiedFlag();
}

// ---- inputs -----------------------------------------------------------------------------------------

CKuvSpectrumBase::ChannelInput CKuvSpectrumBase::TakeChannelInput(const QString& text, int slot, std::int32_t& index,
                                                                  QString& name, std::int32_t parameter) {
    SelectChannelsByName(text, slot);
    // Clears the name only; the index keeps its earlier value and nothing is sent.
    if (selectedChannels().empty()) {
        name.clear();
        return ChannelInput::Empty;
    }
    // The entries of the first resolved identifier; a name the list lacks takes none.
    const PickedChannel picked = PickChannel(channelSetup().requestedChannels, text, NameMatch::IgnoreCase);
    // Index and name are written together further down, so here both still describe the earlier
    // channel.
    if (!picked.found()) return ChannelInput::NoMatch;
    index = picked.position;
    name = picked.name;
    if (parameter >= 0) SendParam(parameter, double(index));
    return ChannelInput::Taken;
}

std::optional<QString> CKuvSpectrumBase::WriteToFileInput(std::int32_t value, std::int32_t type, const QString& text,
                                                          const QString& fileName, const QString& defaultName,
                                                          std::int32_t parameter) {
    if (!m_bRunning || !IsOn(value, type, text)) return std::nullopt;
    // A cancelled dialog sends nothing.
    std::optional<QString> name = analyzers::ResultFileOrAsk(*this, fileName, defaultName);
    // The folders must exist before the unit gets the path; if they cannot be made, nothing is
    // sent.
    if (!name || kfCreatePath(*name) != 0) return std::nullopt;
    // The name is returned even when no live unit took it, so a result does not prove that it was
    // sent.
    if (UnitLive()) m_unit.SetParamString(parameter, *name, 0.0);
    return name;
}

} // namespace kuv::spectrum
