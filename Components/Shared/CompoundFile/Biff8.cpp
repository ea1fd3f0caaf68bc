#include "Biff8.h"

#include <kuv/savefile.h>

#include <QHash>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kuv::xls {

namespace {

enum : std::uint16_t {
    kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kSst = 0x00FC, kExtSst = 0x00FF, kContinue = 0x003C,
    kFilePass = 0x002F, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kLabel = 0x0204, kLabelSst = 0x00FD,
    kRString = 0x00D6, kFormula = 0x0006, kBoolErr = 0x0205, kBlank = 0x0201, kIndex = 0x020B, kDbCell = 0x00D7,
};
constexpr std::size_t kMaxRecordData = 8224;
constexpr int kMaxTextLength = 32767;

std::uint16_t u16(const char* p) { return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8); }
std::uint32_t u32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
           std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}
void put16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
void set16(char* p, std::uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void set32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

double rkValue(std::uint32_t rk, bool* integer) {
    double v;
    if (rk & 2) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    if (rk & 1) v /= 100;
    *integer = (rk & 2) && !(rk & 1);
    return v;
}

// An XLUnicodeString's characters (cch already read) at p, within end.
bool unicodeChars(const char* p, const char* end, int cch, bool high, QString* out) {
    const std::size_t need = std::size_t(cch) * (high ? 2 : 1);
    if (std::size_t(end - p) < need) return false;
    out->resize(cch);
    for (int i = 0; i < cch; ++i) (*out)[i] = QChar(high ? u16(p + 2 * i) : std::uint8_t(p[i]));
    return true;
}

// Reads the strings of an SST record and its CONTINUE records.
class SstReader {
public:
    explicit SstReader(std::vector<std::pair<const char*, std::size_t>> segs) : m_segs(std::move(segs)) {
        for (auto& s : m_segs) m_left += s.second;
    }
    std::size_t left() const { return m_left; }
    bool raw(std::size_t n, QByteArray* out) {
        if (n > m_left) return false;
        while (n > 0) {
            if (!settle()) return false;
            const std::size_t take = std::min(n, m_segs[m_seg].second - m_pos);
            if (out) out->append(m_segs[m_seg].first + m_pos, qsizetype(take));
            m_pos += take;
            m_left -= take;
            n -= take;
        }
        return true;
    }
    bool byte(std::uint8_t* v) {
        QByteArray b;
        if (!raw(1, &b)) return false;
        *v = std::uint8_t(b[0]);
        return true;
    }
    bool word(std::uint16_t* v) {
        QByteArray b;
        if (!raw(2, &b)) return false;
        *v = u16(b.constData());
        return true;
    }
    bool dword(std::uint32_t* v) {
        QByteArray b;
        if (!raw(4, &b)) return false;
        *v = u32(b.constData());
        return true;
    }
    // cch characters; a record boundary inside them brings a new option byte.
    bool chars(int cch, bool high, QString* out) {
        out->clear();
        out->reserve(cch);
        while (cch > 0) {
            if (m_pos >= m_segs[m_seg].second) {
                if (m_seg + 1 >= m_segs.size()) return false;
                ++m_seg;
                m_pos = 0;
                std::uint8_t flags;
                if (!byte(&flags)) return false;
                high = flags & 1;
            }
            const std::size_t width = high ? 2 : 1;
            const std::size_t avail = (m_segs[m_seg].second - m_pos) / width;
            if (avail == 0) return false;   // a character split across records
            const int take = int(std::min<std::size_t>(avail, std::size_t(cch)));
            const char* p = m_segs[m_seg].first + m_pos;
            for (int i = 0; i < take; ++i) out->append(QChar(high ? u16(p + 2 * i) : std::uint8_t(p[i])));
            m_pos += take * width;
            m_left -= take * width;
            cch -= take;
        }
        return true;
    }

private:
    bool settle() {
        while (m_seg < m_segs.size() && m_pos >= m_segs[m_seg].second) {
            ++m_seg;
            m_pos = 0;
        }
        return m_seg < m_segs.size();
    }
    std::vector<std::pair<const char*, std::size_t>> m_segs;
    std::size_t m_seg = 0, m_pos = 0, m_left = 0;
};

struct SstEntry {
    QString text;
    QByteArray runs;   // raw formatting runs, 4 bytes each
};

// Lays strings out as an SST record and CONTINUE records; remembers where each
// string begins for the EXTSST index.
struct SstLayout {
    std::vector<QByteArray> records;   // data of the SST, then of each CONTINUE
    std::vector<std::pair<std::size_t, std::size_t>> starts;   // (record, offset in its data)

    void build(const std::vector<SstEntry>& strings, std::uint32_t total) {
        records.assign(1, QByteArray());
        put32(records[0], total);
        put32(records[0], std::uint32_t(strings.size()));
        starts.clear();
        for (const SstEntry& s : strings) {
            const QString text = s.text.left(kMaxTextLength);
            bool high = false;
            for (QChar c : text)
                if (c.unicode() > 0xFF) high = true;
            const std::size_t width = high ? 2 : 1;
            const std::size_t cRun = std::size_t(s.runs.size()) / 4;
            const std::size_t header = 3 + (cRun ? 2 : 0);
            if (room() < header + (text.isEmpty() ? 0 : width)) records.emplace_back();
            starts.emplace_back(records.size() - 1, std::size_t(records.back().size()));
            QByteArray& r = records.back();
            put16(r, std::uint16_t(text.size()));
            r.append(char((high ? 1 : 0) | (cRun ? 8 : 0)));
            if (cRun) put16(r, std::uint16_t(cRun));
            for (qsizetype i = 0; i < text.size();) {
                if (room() < width) {
                    records.emplace_back();
                    records.back().append(char(high ? 1 : 0));
                }
                QByteArray& cur = records.back();
                const std::size_t fit = room() / width;
                const qsizetype end = std::min<qsizetype>(text.size(), i + qsizetype(fit));
                for (; i < end; ++i) {
                    if (high) put16(cur, text[i].unicode());
                    else cur.append(char(text[i].unicode()));
                }
            }
            for (std::size_t k = 0; k < cRun; ++k) {
                if (room() < 4) records.emplace_back();
                records.back().append(s.runs.constData() + 4 * k, 4);
            }
        }
    }
    std::size_t room() const { return kMaxRecordData - std::size_t(records.back().size()); }
};

} // namespace

struct XlsWorkbook::Record {
    std::uint16_t type = 0;
    QByteArray data;
    std::uint32_t offset = 0;
};

struct XlsWorkbook::CellRef {
    int sheet = -1;
    int row = 0, column = 0;
};

void XlsCell::setText(const QString& text) {
    if ((m_type == NarrowText || m_type == WideText) && text == m_text) {
        m_type = WideText;
        return;
    }
    m_text = text;
    m_type = text.isEmpty() ? Empty : WideText;
    m_number = 0;
    m_changed = true;
}

XlsCell* XlsWorksheet::cell(int row, int column) {
    if (row < 0 || row > 65535 || column < 0 || column > 255) return nullptr;
    m_rows = std::max(m_rows, row + 1);
    m_columns = std::max(m_columns, column + 1);
    return &m_cells[{row, column}];
}

const XlsCell* XlsWorksheet::findCell(int row, int column) const {
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? nullptr : &it->second;
}

XlsWorkbook::XlsWorkbook() = default;
XlsWorkbook::~XlsWorkbook() = default;

void XlsWorkbook::clear() {
    m_file.clear();
    m_loaded = false;
    m_hasStream = false;
    m_records.clear();
    m_sst.clear();
    m_sstRuns.clear();
    m_sheets.clear();
    m_cellRecords.clear();
}

XlsWorksheet* XlsWorkbook::sheet(int index) {
    return index >= 0 && index < sheetCount() ? m_sheets[std::size_t(index)].get() : nullptr;
}

bool XlsWorkbook::load(const QString& path, QString* error, const XlsLimits& limits) {
    clear();
    cfb::CompoundFile f;
    if (!f.load(path, error, limits.cfb)) return false;
    m_file = std::move(f);
    return takeFile(error, limits);
}

bool XlsWorkbook::read(const QByteArray& fileBytes, QString* error, const XlsLimits& limits) {
    clear();
    if (!m_file.read(fileBytes, error, limits.cfb)) return false;
    return takeFile(error, limits);
}

bool XlsWorkbook::takeFile(QString* error, const XlsLimits& limits) {
    const cfb::CfbEntry* wb = m_file.find(QStringLiteral("Workbook"));
    m_hasStream = wb && !wb->storage;
    if (m_hasStream && !parse(wb->data, error, limits)) {
        clear();
        return false;
    }
    m_loaded = true;
    return true;
}

bool XlsWorkbook::parse(const QByteArray& stream, QString* error, const XlsLimits& limits) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // The records.
    const char* base = stream.constData();
    const std::size_t size = std::size_t(stream.size());
    std::size_t pos = 0;
    int depth = 0;
    bool ended = false;
    while (pos + 4 <= size) {
        const std::uint16_t type = u16(base + pos);
        const std::uint16_t len = u16(base + pos + 2);
        if (ended && type == 0) break;   // padding after the last substream
        if (len > kMaxRecordData) return fail(QStringLiteral("record 0x%1 at %2 is longer than a record can be").arg(type, 4, 16, QLatin1Char('0')).arg(pos));
        if (len > size - pos - 4) return fail(QStringLiteral("record 0x%1 at %2 runs past the end of the stream").arg(type, 4, 16, QLatin1Char('0')).arg(pos));
        if (m_records.size() >= limits.maxRecords) return fail(QStringLiteral("more records than the limit"));
        Record r;
        r.type = type;
        r.offset = std::uint32_t(pos);
        r.data = QByteArray(base + pos + 4, len);
        if (m_records.empty()) {
            if (type != kBof || len < 4 || u16(r.data.constData()) != 0x0600 || u16(r.data.constData() + 2) != 0x0005)
                return fail(QStringLiteral("the stream is not a BIFF8 workbook"));
        }
        if (type == kBof) {
            ++depth;
            if (depth > 8) return fail(QStringLiteral("substreams nested too deep"));
        } else if (type == kEof) {
            if (depth == 0) return fail(QStringLiteral("an end of substream without a beginning at %1").arg(pos));
            --depth;
            ended = depth == 0;
        } else if (type == kFilePass) {
            return fail(QStringLiteral("the workbook is encrypted"));
        } else if (depth == 0) {
            return fail(QStringLiteral("record 0x%1 at %2 outside any substream").arg(type, 4, 16, QLatin1Char('0')).arg(pos));
        }
        m_records.push_back(std::move(r));
        pos += 4 + len;
    }
    if (m_records.empty()) return fail(QStringLiteral("the stream is not a BIFF8 workbook"));
    m_cellRecords.assign(m_records.size(), CellRef{});

    // Globals: sheet names and positions, the shared strings.
    std::vector<std::pair<std::uint32_t, QString>> bound;   // (BOF offset, name) of worksheets... and others
    std::vector<std::uint8_t> boundKind;
    std::size_t i = 1;
    for (; i < m_records.size() && m_records[i].type != kEof; ++i) {
        const Record& r = m_records[i];
        if (r.type == kBoundSheet) {
            const char* p = r.data.constData();
            if (r.data.size() < 8) return fail(QStringLiteral("a sheet entry is too short"));
            const int cch = std::uint8_t(p[6]);
            QString name;
            if (!unicodeChars(p + 8, p + r.data.size(), cch, p[7] & 1, &name))
                return fail(QStringLiteral("a sheet name runs past its record"));
            bound.emplace_back(u32(p), name);
            boundKind.push_back(std::uint8_t(p[5]));
        } else if (r.type == kSst) {
            std::vector<std::pair<const char*, std::size_t>> segs;
            if (r.data.size() < 8) return fail(QStringLiteral("the shared-string table is too short"));
            segs.emplace_back(r.data.constData() + 8, std::size_t(r.data.size()) - 8);
            for (std::size_t k = i + 1; k < m_records.size() && m_records[k].type == kContinue; ++k)
                segs.emplace_back(m_records[k].data.constData(), std::size_t(m_records[k].data.size()));
            const std::uint32_t unique = u32(r.data.constData() + 4);
            if (unique > limits.maxStrings) return fail(QStringLiteral("more shared strings than the limit"));
            SstReader in(std::move(segs));
            if (unique > in.left() / 3 + 1) return fail(QStringLiteral("the shared-string table claims more strings than it holds"));
            for (std::uint32_t n = 0; n < unique && in.left() > 0; ++n) {
                std::uint16_t cch, cRun = 0;
                std::uint8_t flags;
                std::uint32_t ext = 0;
                if (!in.word(&cch) || !in.byte(&flags)) return fail(QStringLiteral("shared string %1 is cut short").arg(n));
                if ((flags & 8) && !in.word(&cRun)) return fail(QStringLiteral("shared string %1 is cut short").arg(n));
                if ((flags & 4) && !in.dword(&ext)) return fail(QStringLiteral("shared string %1 is cut short").arg(n));
                QString text;
                QByteArray runs;
                if (std::size_t(cch) > in.left() || !in.chars(cch, flags & 1, &text) ||
                    std::size_t(cRun) * 4 > in.left() || !in.raw(std::size_t(cRun) * 4, &runs) ||
                    ext > in.left() || !in.raw(ext, nullptr))
                    return fail(QStringLiteral("shared string %1 runs past the table").arg(n));
                m_sst.push_back(std::move(text));
                m_sstRuns.emplace_back(runs.begin(), runs.end());
            }
        }
    }
    if (i >= m_records.size()) return fail(QStringLiteral("the workbook globals have no end"));

    // The substreams after the globals; worksheets get their cells.
    std::unordered_map<std::uint32_t, std::size_t> bofAt;   // offset -> substream BOF record index
    std::vector<std::size_t> bofs;
    depth = 0;
    for (std::size_t k = i + 1; k < m_records.size(); ++k) {
        if (m_records[k].type == kBof) {
            if (depth == 0) {
                bofAt[m_records[k].offset] = k;
                bofs.push_back(k);
            }
            ++depth;
        } else if (m_records[k].type == kEof && depth > 0) {
            --depth;
        }
    }
    std::vector<bool> used(m_records.size(), false);
    std::vector<std::pair<std::size_t, QString>> order;
    for (const auto& [off, name] : bound) {
        const auto it = bofAt.find(off);
        if (it != bofAt.end() && !used[it->second]) {
            used[it->second] = true;
            order.emplace_back(it->second, name);
        }
    }
    for (std::size_t b : bofs)
        if (!used[b]) order.emplace_back(b, QString());
    std::size_t cellCount = 0;
    for (const auto& [b, name] : order) {
        const Record& bof = m_records[b];
        if (bof.data.size() < 4 || u16(bof.data.constData() + 2) != 0x0010) continue;   // not a worksheet
        auto sheet = std::make_unique<XlsWorksheet>();
        sheet->m_name = name;
        sheet->m_substream = b;
        const int sheetIndex = int(m_sheets.size());
        int d = 0;
        for (std::size_t k = b; k < m_records.size(); ++k) {
            const Record& r = m_records[k];
            if (r.type == kBof) {
                ++d;
                continue;
            }
            if (r.type == kEof && --d == 0) break;
            if (d != 1) continue;
            const char* p = r.data.constData();
            const std::size_t n = std::size_t(r.data.size());
            auto place = [&](int row, int col, XlsCell::Type type, double number, const QString& text, std::uint16_t xf,
                             bool textRecord) -> bool {
                if (++cellCount > limits.maxCells) return false;
                XlsCell& c = sheet->m_cells[{row, col}];
                c.m_type = type;
                c.m_number = number;
                c.m_text = text;
                c.m_xf = xf;
                c.m_hasRecord = true;
                if (type != XlsCell::Empty) {
                    sheet->m_rows = std::max(sheet->m_rows, row + 1);
                    sheet->m_columns = std::max(sheet->m_columns, col + 1);
                }
                if (textRecord) m_cellRecords[k] = CellRef{sheetIndex, row, col};
                return true;
            };
            bool ok = true;
            const int row = n >= 4 ? u16(p) : 0, col = n >= 4 ? u16(p + 2) : 0;
            const std::uint16_t xf = n >= 6 ? u16(p + 4) : 0;
            if (n >= 4 && col > 255 && r.type != kMulRk) continue;   // not a cell of this format
            switch (r.type) {
            case kNumber: {
                if (n < 14) return fail(QStringLiteral("a number cell is too short"));
                double v;
                std::memcpy(&v, p + 6, 8);
                ok = place(row, col, XlsCell::Float, v, {}, xf, false);
                break;
            }
            case kRk: {
                if (n < 10) return fail(QStringLiteral("a number cell is too short"));
                bool integer;
                const double v = rkValue(u32(p + 6), &integer);
                ok = place(row, col, integer ? XlsCell::Integer : XlsCell::Float, v, {}, xf, false);
                break;
            }
            case kMulRk: {
                if (n < 6 || (n - 6) % 6 != 0) return fail(QStringLiteral("a multiple number cell has a bad length"));
                for (std::size_t m = 0; m < (n - 6) / 6 && ok; ++m) {
                    const int c = col + int(m);
                    if (c > 255) break;
                    bool integer;
                    const double v = rkValue(u32(p + 4 + 6 * m + 2), &integer);
                    ok = place(row, c, integer ? XlsCell::Integer : XlsCell::Float, v, {}, u16(p + 4 + 6 * m), false);
                }
                break;
            }
            case kLabel:
            case kRString: {
                if (n < 9) return fail(QStringLiteral("a text cell is too short"));
                QString text;
                const bool high = p[8] & 1;
                if (!unicodeChars(p + 9, p + n, u16(p + 6), high, &text))
                    return fail(QStringLiteral("the text of cell %1,%2 runs past its record").arg(row).arg(col));
                ok = place(row, col, high ? XlsCell::WideText : XlsCell::NarrowText, 0, text, xf, true);
                break;
            }
            case kLabelSst: {
                if (n < 10) return fail(QStringLiteral("a text cell is too short"));
                const std::uint32_t isst = u32(p + 6);
                if (isst >= m_sst.size())
                    return fail(QStringLiteral("cell %1,%2 refers to shared string %3 of %4").arg(row).arg(col).arg(isst).arg(m_sst.size()));
                ok = place(row, col, XlsCell::WideText, 0, m_sst[isst], xf, true);
                break;
            }
            case kFormula:
                if (n < 20) return fail(QStringLiteral("a formula cell is too short"));
                ok = place(row, col, XlsCell::Formula, 0, {}, xf, false);
                break;
            case kBoolErr:
                if (n < 8) return fail(QStringLiteral("a boolean cell is too short"));
                ok = place(row, col, XlsCell::Integer, std::uint8_t(p[6]), {}, xf, false);
                break;
            default:
                break;
            }
            if (!ok) return fail(QStringLiteral("more cells than the limit"));
        }
        m_sheets.push_back(std::move(sheet));
    }
    return true;
}

bool XlsWorkbook::writeStream(QByteArray* out, QString* error) const {
    if (!m_hasStream) {
        if (error) *error = QStringLiteral("the workbook has no workbook stream");
        return false;
    }
    // The new shared strings: unchanged cells keep their string (with its runs),
    // changed ones get their new text.
    std::vector<SstEntry> strings;
    std::unordered_map<std::uint32_t, std::uint32_t> fromOld;
    QHash<QString, std::uint32_t> fromText;
    std::vector<std::uint32_t> newIndex(m_records.size(), 0);
    std::vector<std::uint8_t> action(m_records.size(), 0);   // 1 LABELSST, 2 BLANK
    std::uint32_t total = 0;
    for (std::size_t k = 0; k < m_records.size(); ++k) {
        const CellRef& ref = m_cellRecords[k];
        if (ref.sheet < 0) continue;
        const XlsCell* c = m_sheets[std::size_t(ref.sheet)]->findCell(ref.row, ref.column);
        const Record& r = m_records[k];
        if (c && c->m_changed) {
            if (c->m_type == XlsCell::Empty || c->m_text.isEmpty()) {
                action[k] = 2;
                continue;
            }
            const QString text = c->m_text.left(kMaxTextLength);
            auto it = fromText.find(text);
            if (it == fromText.end()) {
                it = fromText.insert(text, std::uint32_t(strings.size()));
                strings.push_back(SstEntry{text, {}});
            }
            newIndex[k] = *it;
            action[k] = 1;
            ++total;
        } else if (r.type == kLabelSst) {
            const std::uint32_t old = u32(r.data.constData() + 6);
            auto it = fromOld.find(old);
            if (it == fromOld.end()) {
                it = fromOld.emplace(old, std::uint32_t(strings.size())).first;
                const auto& runs = m_sstRuns[old];
                strings.push_back(SstEntry{m_sst[old], QByteArray(reinterpret_cast<const char*>(runs.data()), qsizetype(runs.size()))});
            }
            newIndex[k] = it->second;
            action[k] = 1;
            ++total;
        }
    }
    bool hasSst = false, hasExtSst = false;
    std::size_t globalsEof = 0;
    for (std::size_t k = 0; k < m_records.size(); ++k) {
        if (m_records[k].type == kSst) hasSst = true;
        if (m_records[k].type == kExtSst) hasExtSst = true;
        if (m_records[k].type == kEof) {
            globalsEof = k;
            break;
        }
    }
    SstLayout sst;
    sst.build(strings, total);

    QByteArray s;
    std::vector<std::uint32_t> outPos(m_records.size() + 1, 0);
    std::vector<std::uint32_t> sstRecordPos;
    auto emitRecord = [&](std::uint16_t type, const QByteArray& data) {
        put16(s, type);
        put16(s, std::uint16_t(data.size()));
        s.append(data);
    };
    auto emitSst = [&] {
        sstRecordPos.clear();
        for (std::size_t n = 0; n < sst.records.size(); ++n) {
            sstRecordPos.push_back(std::uint32_t(s.size()));
            emitRecord(n == 0 ? kSst : kContinue, sst.records[n]);
        }
    };
    auto emitExtSst = [&] {
        const std::size_t count = strings.size();
        const std::size_t dsst = std::max<std::size_t>(8, (count + 127) / 128);
        QByteArray d;
        put16(d, std::uint16_t(dsst));
        for (std::size_t b = 0; b * dsst < count; ++b) {
            const auto [rec, off] = sst.starts[b * dsst];
            put32(d, sstRecordPos[rec] + 4 + std::uint32_t(off));
            put16(d, std::uint16_t(4 + off));
            put16(d, 0);
        }
        emitRecord(kExtSst, d);
    };
    bool needSst = !hasSst && !strings.empty();
    bool afterSst = false;
    for (std::size_t k = 0; k < m_records.size(); ++k) {
        const Record& r = m_records[k];
        outPos[k] = std::uint32_t(s.size());
        if (r.type == kContinue && afterSst) continue;
        afterSst = false;
        if (k <= globalsEof) {
            if (r.type == kSst) {
                emitSst();
                afterSst = true;
                continue;
            }
            if (r.type == kExtSst) {
                if (!sstRecordPos.empty()) emitExtSst();
                continue;
            }
            if (k == globalsEof && needSst) {
                emitSst();
                needSst = false;
                outPos[k] = std::uint32_t(s.size());
            }
        }
        if (action[k] == 1 || action[k] == 2) {
            QByteArray d = r.data.left(6);
            if (action[k] == 1) {
                put32(d, newIndex[k]);
                emitRecord(kLabelSst, d);
            } else {
                emitRecord(kBlank, d);
            }
            continue;
        }
        emitRecord(r.type, r.data);
    }
    outPos[m_records.size()] = std::uint32_t(s.size());
    (void)hasExtSst;

    // Offsets into the stream follow the records that moved.
    std::unordered_map<std::uint32_t, std::size_t> atOffset;
    for (std::size_t k = 0; k < m_records.size(); ++k) atOffset[m_records[k].offset] = k;
    const std::uint32_t inEnd = m_records.back().offset + 4 + std::uint32_t(m_records.back().data.size());
    auto mapped = [&](std::uint32_t in, std::uint32_t* outv) -> bool {
        if (in == inEnd) {
            *outv = outPos[m_records.size()];
            return true;
        }
        const auto it = atOffset.find(in);
        if (it == atOffset.end()) return false;
        *outv = outPos[it->second];
        return true;
    };
    for (std::size_t k = 0; k < m_records.size(); ++k) {
        const Record& r = m_records[k];
        char* d = s.data() + outPos[k] + 4;
        const std::size_t n = std::size_t(r.data.size());
        std::uint32_t v;
        if (r.type == kBoundSheet && n >= 4) {
            // A position inside a record points at no sheet; it must not come to point at one.
            set32(d, mapped(u32(r.data.constData()), &v) ? v : 0);
        } else if (r.type == kIndex && n >= 16) {
            if (u32(r.data.constData() + 12) != 0 && mapped(u32(r.data.constData() + 12), &v)) set32(d + 12, v);
            for (std::size_t m = 16; m + 4 <= n; m += 4)
                if (mapped(u32(r.data.constData() + m), &v)) set32(d + m, v);
        } else if (r.type == kDbCell && n >= 4) {
            const std::uint32_t rel = u32(r.data.constData());
            if (rel == 0 || rel > r.offset) continue;
            const std::uint32_t firstRow = r.offset - rel;
            const auto fr = atOffset.find(firstRow);
            if (fr == atOffset.end()) continue;
            const std::uint32_t inAfterRow = outPos[fr->second + 1];   // the end of the first row, output side
            std::vector<std::uint32_t> targets;
            std::uint32_t t = m_records[fr->second].offset + 4 + std::uint32_t(m_records[fr->second].data.size());
            bool ok = true;
            for (std::size_t m = 4; m + 2 <= n; m += 2) {
                t += u16(r.data.constData() + m);
                std::uint32_t o;
                if (!mapped(t, &o)) {
                    ok = false;
                    break;
                }
                targets.push_back(o);
            }
            if (!ok) continue;
            std::vector<std::uint16_t> rel16;
            std::uint32_t prev = inAfterRow;
            for (std::uint32_t o : targets) {
                if (o < prev || o - prev > 0xFFFF) {
                    ok = false;
                    break;
                }
                rel16.push_back(std::uint16_t(o - prev));
                prev = o;
            }
            if (!ok) continue;
            set32(d, outPos[k] - outPos[fr->second]);
            for (std::size_t m = 0; m < rel16.size(); ++m) set16(d + 4 + 2 * m, rel16[m]);
        }
    }
    *out = std::move(s);
    return true;
}

bool XlsWorkbook::write(QByteArray* out, QString* error) const {
    if (!m_loaded) {
        if (error) *error = QStringLiteral("no workbook was loaded");
        return false;
    }
    cfb::CompoundFile f = m_file;
    if (m_hasStream) {
        QByteArray stream;
        if (!writeStream(&stream, error)) return false;
        // Small streams would go to the mini stream; Excel expects the workbook in sectors.
        if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
        f.find(QStringLiteral("Workbook"))->data = stream;
    }
    return f.write(out, error);
}

bool XlsWorkbook::save(const QString& path, QString* error) const {
    QByteArray bytes;
    if (!write(&bytes, error)) return false;
    QString why;
    if (!SaveFileBytes(path, bytes, &why)) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

QString replaceMarkers(const QString& text, const std::vector<std::pair<QString, QString>>& values) {
    QString t = text;
    for (const auto& [name, value] : values) {
        const QString marker = QLatin1Char('&') + name + QStringLiteral("/&");
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = t.indexOf(marker, from);
            if (at < 0) break;
            t.replace(at, marker.size(), value);
            from = at + value.size();
        }
    }
    return t;
}

QString removeLeftoverMarkers(const QString& text) {
    QString t = text;
    if (t.contains(QStringLiteral("&&"))) return t;
    for (;;) {
        const qsizetype a = t.indexOf(QLatin1Char('&'));
        if (a < 0) break;
        const qsizetype b = t.indexOf(QStringLiteral("/&"), a);
        if (b < 0) break;
        t.replace(a, b + 2 - a, QStringLiteral("-"));
    }
    return t;
}

void fillMarkers(XlsWorkbook& book, const std::vector<std::pair<QString, QString>>& values, bool removeLeftovers) {
    for (int s = 0; s < book.sheetCount(); ++s) {
        XlsWorksheet* sheet = book.sheet(s);
        for (auto& [at, cell] : sheet->cells()) {
            if (at.first >= sheet->rowCount() || at.second >= sheet->columnCount()) continue;
            if (cell.type() != XlsCell::NarrowText && cell.type() != XlsCell::WideText) continue;
            cell.setText(replaceMarkers(cell.text(), values));
        }
        if (!removeLeftovers) continue;
        for (auto& [at, cell] : sheet->cells()) {
            if (cell.type() != XlsCell::NarrowText && cell.type() != XlsCell::WideText) continue;
            cell.setText(removeLeftoverMarkers(cell.text()));
        }
    }
}

} // namespace kuv::xls
