// Структурная гистограмма: for every 32-bit float of the structures of one type
// it keeps the values of the last Interval seconds, sends their histogram (bin
// counts and bin centres) on a pair of array contacts, and sends the structure
// on with each float replaced by the centre of its fullest bin.
#include "StructHistogramMath.h"

#include <ComponentModule.h>
#include <KuvFile.h>
#include <KuvStructure.h>
#include <StructureDefinition.h>

#include <kuv/eventlog.h>

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace kuv {

namespace {

constexpr DISPID EVENT_KUV_RELEASE_SHARED_BUFFER = 156;
// Size in floats of each counts or centres buffer; UpdateSeries clears this many, so both must
// follow kMaxBins.
constexpr std::int32_t kBufferFloats = std::int32_t(structhist::kMaxBins);

struct HistogramEvent {
    CKuvTime time;
    float value = 0;
};

// A float buffer of kBufferFloats: the host's, or the component's own where the host lends none.
struct SeriesBuffer {
    float* data = nullptr;
    // The host's number for a lent buffer, needed to give it back; -1 for the component's own
    // memory.
    std::int32_t index = -1;
    bool lent = false;
    std::unique_ptr<float[]> own;
};

// One float element's history and its two output buffers. The events run from oldest to newest,
// and values is a flat copy of them for the histogram computation.
struct HistogramSeries {
    std::deque<HistogramEvent> events;
    std::vector<float> values;
    SeriesBuffer counts, centres;
};

} // namespace

// A structure arriving on contact 1 is copied into m_buffer, its floats are fed to their series
// and replaced there, and the closed copy leaves on contact 4. Loading a definition rebuilds the
// contacts, buffers and series together, because all three are numbered by the order of the float
// elements in the definition.
class CKuvStructHistogramCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& name);
    double GetInterval() const { return m_dInterval; }
    void SetInterval(double seconds);

private:
    void LoadDefinition();
    void BuildContacts();
    void ResetHistograms();
    void ReleaseBuffers();
    void RequestBuffer(SeriesBuffer* b);
    void UpdateSeries(const structdef::Field& field, const CKuvTime& time);
    std::uint8_t* buffer() { return reinterpret_cast<std::uint8_t*>(m_buffer.data()); }
    std::size_t bufferSize() const { return m_buffer.size() * sizeof(std::uint64_t); }

    structdef::Definition m_def;
    bool m_bLoaded = false;
    std::vector<std::uint64_t> m_buffer;   // the structure being processed (8-aligned)
    // One entry per float element, in field order and then element order. BuildContacts and
    // UpdateSeries must walk the fields alike for the entries to match.
    std::vector<HistogramSeries> m_series;
    // Advances by 2 for each float element, as each has two contacts: half of it is the index into
    // m_series, and 5 and 6 added to it give the contact numbers.
    std::uint32_t m_nSeriesCounter = 0;
    double m_dInterval = 0;
    QString m_sFileName;
    LinkReport m_loadReport{QStringLiteral("KuvStructHistogram"), QStringLiteral("описание структуры не загружено"),
                            QStringLiteral("описание структуры загружено")};
    // The record sent on contact 4. It points into m_buffer, which the next accepted structure
    // overwrites.
    ValueRecord m_record;
};

const DispatchTable& CKuvStructHistogramCtrl::staticDispatchTable() {
    using C = CKuvStructHistogramCtrl;
    // Built once, on first use, and chained to the base class's table so that the inherited
    // members stay reachable.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStructHistogram"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Полное имя файла с описанием структуры"),
        property<&C::GetInterval, &C::SetInterval>(2, "Interval").help("Интервал времени, с"),
    });
    return t;
}

int CKuvStructHistogramCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Событийная гистограмма");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // Without a loaded definition there are no fields, so only the fixed contacts appear.
    BuildContacts();
    return 0;
}

void CKuvStructHistogramCtrl::SetFileName(const QString& name) {
    // Setting the same name again doesn't reread the file, and an empty name keeps the current
    // one.
    if (!name.isEmpty() && name != m_sFileName) {
        m_sFileName = name;
        LoadDefinition();
    }
    SetModifiedFlag();
}

void CKuvStructHistogramCtrl::SetInterval(double seconds) {
    if (seconds == m_dInterval) return;
    m_dInterval = seconds;
    // Values gathered under the old interval are dropped, so the new window fills from the start.
    ResetHistograms();
    SetModifiedFlag();
}

void CKuvStructHistogramCtrl::LoadDefinition() {
    // Stays false on every early return below. Incoming structures are then no longer processed,
    // although the previous contacts and definition remain.
    m_bLoaded = false;
    std::uint64_t size = 0;
    if (kfGetFileSizeInBytes(m_sFileName, &size) != 0) return;
    const structdef::Form form = structdef::formOf(structdef::extensionOf(m_sFileName));
    if (form == structdef::Form::None) return;
    QByteArray bytes;
    if (kfReadFileBinary(m_sFileName, &bytes) != 0) return;
    // Parsed into a local, so a file that fails to parse leaves m_def in step with the contacts
    // built from it.
    structdef::Definition d;
    QString why;
    if (!structdef::readDefinition(bytes, form, &d, &why)) {
        m_loadReport.down(GetCaption(), m_sFileName + QStringLiteral(": ") + why);
        return;
    }
    m_loadReport.up(GetCaption());
    m_def = std::move(d);
    m_bLoaded = true;
    // Has to follow the assignment of m_def, from which the buffer size, the series and the
    // contacts are derived.
    BuildContacts();
}

void CKuvStructHistogramCtrl::RequestBuffer(SeriesBuffer* b) {
    Address address;
    std::int32_t index = -1;
    // The handler fills index and address during the call; an address still null afterwards means
    // that no buffer was lent.
    fireEvent(EVENT_KUV_ALLOC_SHARED_BUFFER, std::int32_t(hwnd()), true, kBufferFloats, &index, &address);
    if (address) {
        b->data = address.as<float>();
        b->index = index;
        b->lent = true;
    } else {
        // The operator view lends no buffers: the series computes into its own.
        b->own.reset(new float[std::size_t(kBufferFloats)]());
        b->data = b->own.get();
        b->index = -1;
        b->lent = false;
    }
}

void CKuvStructHistogramCtrl::ReleaseBuffers() {
    for (HistogramSeries& s : m_series)
        for (SeriesBuffer* b : {&s.counts, &s.centres}) {
            // The component's own buffers aren't reported to the host; they are freed with their
            // series by the clear below.
            if (!b->lent || !b->data) continue;
            std::int32_t first = 0;
            // The first four bytes go along as raw bits, not as a converted number: a first float
            // of 1.0 is sent as 1065353216.
            std::memcpy(&first, b->data, sizeof first);
            fireEvent(EVENT_KUV_RELEASE_SHARED_BUFFER, std::int32_t(hwnd()), b->index, first);
            b->data = nullptr;
            b->lent = false;
        }
    // Only after the loop, which still needs the indexes and pointers. It also discards the
    // histories, so a new definition starts with empty windows.
    m_series.clear();
}

void CKuvStructHistogramCtrl::BuildContacts() {
    // Remembered before the list is cleared, so that contact numbers the new definition no longer
    // uses can be withdrawn at the end.
    const std::int32_t old = std::int32_t(m_contacts.size());
    m_contacts.clear();

    // Rounded up to whole 8-byte words: a total size of 52 gives 7 words, or 56 bytes. The 64-bit
    // elements align the header that is laid over them.
    m_buffer.assign((m_def.totalSize + 7) / 8, 0);
    auto* header = reinterpret_cast<KuvHeader*>(buffer());
    if (ktOpenStructure(header, m_def.structureType(), m_def.totalSize) == KT_OK) ktCloseStructure(header);

    // Must precede the resize, since lent buffers can be returned only while the old series still
    // hold their indexes.
    ReleaseBuffers();
    std::size_t floats = 0;
    for (const structdef::Field& f : m_def.fields)
        if (f.type == structdef::FT_F32) floats += f.size / 4;
    // An array field counts once per element: a float field of 12 bytes adds three series.
    m_series.resize(floats);

    // Divides the right edge evenly among the outputs. With two floats it is 6: the structure sits
    // at 1/6 and the four series contacts at 2/6 to 5/6.
    const float a = float(2 * floats + 2);
    AddContact(1, QStringLiteral("Событие"), QStringLiteral("Структура с сейсмическими событиями"), 0.0f, 1.0f / 3,
               CONTACT_INPUT, 28, ARRAY_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Сброс"), QStringLiteral("Сброс гистограммы"), 0.0f, 2.0f / 3, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    AddContact(4, QStringLiteral("Структура"), QStringLiteral("Выходная структура"), 1.0f, 1.0f / a, CONTACT_OUTPUT, 27,
               ARRAY_FLOAT, true, false, true);
    std::size_t k = 0;
    for (const structdef::Field& f : m_def.fields) {
        if (f.type != structdef::FT_F32) continue;
        const QString description = f.hasDescription ? f.description : f.displayName;
        const std::uint32_t elements = f.size / 4;
        for (std::uint32_t j = 0; j < elements; ++j, ++k) {
            const QString prefix = f.exponent != 0 ? QStringLiteral("[%1] ").arg(j) : QString();
            // The first float gets contacts 5 and 6, the third 9 and 10. UpdateSeries derives the
            // same numbers from its counter, so the two formulas must change together.
            const std::int32_t y = std::int32_t(5 + 2 * k);
            AddContact(y, prefix + QStringLiteral("Y ") + f.displayName, prefix + QStringLiteral("Ось У ") + description,
                       1.0f, float(2 * k + 2) / a, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, false, true);
            RequestBuffer(&m_series[k].counts);
            AddContact(y + 1, prefix + QStringLiteral("X ") + f.displayName,
                       prefix + QStringLiteral("Ось Х ") + description, 1.0f, float(2 * k + 3) / a, CONTACT_OUTPUT,
                       OUT_PARRAY, ARRAY_FLOAT, true, false, true);
            RequestBuffer(&m_series[k].centres);
        }
    }
    // With four fixed contacts, going from three floats to one shrinks the list from 10 to 6, and
    // numbers 7 to 10 are withdrawn.
    for (std::int32_t n = std::int32_t(m_contacts.size()) + 1; n <= old; ++n) WithdrawContact(n);
    OnGetContacts(0, 0);
}

void CKuvStructHistogramCtrl::ResetHistograms() {
    for (HistogramSeries& s : m_series) {
        s.events.clear();
        // Swapping with an empty vector gives the memory back, where clear would keep the
        // capacity. The output buffers stay allocated, and nothing is sent until the next
        // structure.
        std::vector<float>().swap(s.values);
    }
}

std::int32_t CKuvStructHistogramCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, std::int32_t parametr,
                                                  std::int32_t parametrType) {
    // Only the value 1 resets; the call goes on to the base class in either case.
    if (pinNum == 2 && parametr == 1) ResetHistograms();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvStructHistogramCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, Address record) {
    const auto* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r && r->type == RECORD_POINTER && r->payload.pointer) {
        const auto* source = static_cast<const KuvHeader*>(r->payload.pointer);
        auto* header = reinterpret_cast<KuvHeader*>(buffer());
        // The copy comes last in the chain, so a structure refused by an earlier test doesn't
        // disturb the buffer. Working on a copy matters because UpdateSeries overwrites floats and
        // the source belongs to the sender.
        if (ktIsStructureValid(source) == KT_OK && m_bLoaded && bufferSize() >= KT_MIN_STRUCTURE_SIZE &&
            source->type == m_def.structureType() && ktCopyStructure(header, source) == KT_OK) {
            // The window follows the time stamped in the structure, not the clock, so replayed
            // data give the same histograms.
            const CKuvTime time = *ktGetPointerCTimeInHeader(header);
            // Starts over for each structure, so that the first float element meets the first
            // series again.
            m_nSeriesCounter = 0;
            for (const structdef::Field& f : m_def.fields)
                if (f.type == structdef::FT_F32) UpdateSeries(f, time);
            // Closed only after the floats were replaced, so that closing covers the final
            // contents. A structure that fails to close isn't sent.
            if (ktCloseStructure(header) == KT_OK) {
                m_record = ValueRecord();
                m_record.type = RECORD_POINTER;
                m_record.second = 0;
                m_record.stamp = double(time);
                m_record.payload.pointer = header;
                SendRefreshDataU(4, m_sHelpString, &m_record);
            }
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvStructHistogramCtrl::UpdateSeries(const structdef::Field& field, const CKuvTime& time) {
    // Leaving without moving the counter is right here: a field under 4 bytes got no series in
    // BuildContacts either.
    if (field.size < 4) return;
    // With an interval of 10 s and a structure at 100 s the window starts at 90 s; an event at
    // exactly 90 s stays, an older one goes.
    const CKuvTime windowStart = time - CKuvTimeSpan(m_dInterval);
    // The counter moves in the loop header, so each continue below still passes on to the next
    // series and later elements keep their own contacts.
    for (std::uint32_t j = 0; j < field.size / 4; ++j, m_nSeriesCounter += 2) {
        const std::size_t at = std::size_t(field.offset) + 4 * std::size_t(j);
        const std::size_t s = m_nSeriesCounter / 2;
        // Skips an element without a series and one that would reach into the last KT_FOOTER_SIZE
        // bytes of the buffer.
        if (s >= m_series.size() || at + 4 > bufferSize() - KT_FOOTER_SIZE) continue;
        HistogramSeries& series = m_series[s];
        float value = 0;
        // Copied bytewise because the offset comes from the definition and need not be a multiple
        // of 4.
        std::memcpy(&value, buffer() + at, 4);
        try {
            // Appended before trimming, which removes from the front and stops at the first event
            // inside the window. This relies on events coming in time order; an old one behind a
            // newer one stays until the newer one leaves.
            series.events.push_back({time, value});
            while (!series.events.empty() && series.events.front().time < windowStart) series.events.pop_front();
            // The deque isn't contiguous, so the values are copied into a vector whose capacity is
            // reused from one structure to the next.
            series.values.clear();
            series.values.reserve(series.events.size());
            for (const HistogramEvent& e : series.events) series.values.push_back(e.value);
            structhist::HistogramResult h;
            // Without a histogram the float keeps its received value and neither of its contacts
            // is sent.
            if (!structhist::ComputeHistogram(series.values.data(), series.values.size(), &h)) continue;
            float* counts = series.counts.data;
            float* centres = series.centres.data;
            if (!counts || !centres) continue;
            // The whole buffer is cleared because the last histogram may have had more bins: 12
            // bins followed by 8 would leave four old ones behind.
            std::memset(counts, 0, structhist::kMaxBins * sizeof(float));
            std::memset(centres, 0, structhist::kMaxBins * sizeof(float));
            for (std::size_t i = 0; i < h.counts.size(); ++i) {
                counts[i] = float(h.counts[i]);
                centres[i] = h.centre(i);
            }
            const float mode = h.mode();
            // Replaces the value only in the outgoing copy. The history already holds the received
            // value, so the replaced ones never enter later histograms.
            std::memcpy(buffer() + at, &mode, 4);
            const auto n = std::int32_t(h.counts.size());
            // Receivers get only the n bins in use, not the whole buffer. Counts and centres go
            // out with the same n, so bin i of one belongs to bin i of the other.
            SendRefreshData2(std::int32_t(5 + m_nSeriesCounter), m_sHelpString, counts, n);
            SendRefreshData2(std::int32_t(6 + m_nSeriesCounter), m_sHelpString, centres, n);
        } catch (const std::bad_alloc&) {
            // No memory for this series now: it is skipped, the others go on.
        }
    }
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStructHistogramCtrl, "KuvStructHistogram", "{8941EFBB-9B24-43E1-B29A-0145C8265C7A}",
                     "{5B00D82A-EB9D-435E-83B5-39985C1DDB7C}", "KUV.STRUCTHISTOGRAM.1", "Структурная гистограмма", 1,
                     0)
