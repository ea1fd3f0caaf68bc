/*
 * Provides the data behind components and links: pin type names and colours, the rule for which
 * types may join, value formatting, shared contact texts and block geometry. These meet in
 * SetContact, which finds the contact's slot, stores its texts, places its marker, takes colours
 * from the pin table and resizes the block. Equal texts share one reference-counted pair, kept in
 * a process-wide table with a small cache per thread in front of it. A count may rise or fall
 * without the table's lock, but the step from one to zero happens only under it.
 */
#include <hostcore/Model.h>

#include <kuv/numbers.h>

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kuv {

namespace {

// One row of display data per pin type. When setsBlockColors is false, SetContact leaves the
// contact's colours alone and letter() is empty, so the block fields of such a row are unused. The
// link colour inside a block can differ from linkColor, as it does for CONTROLS.
struct PinType {
    const char* name;
    std::uint32_t linkColor;
    bool setsBlockColors;
    std::uint32_t blockLinkColor;
    std::uint32_t blockFill;
    const char16_t* letter;   // static text: contacts share it without a copy
    std::uint32_t watchColor;
};

// The answer for any type outside 1 to 28, so look-ups need no check by the caller.
constexpr PinType kForbidden = {"FORBIDDEN", 0xFF8000, false, 0, 0, u"", 0xFFFFFF};

const PinType& pinType(std::int32_t type) {
    // Index by (type - 1) / 2 for the paired types 1..26; 27 and 28 follow.
    static const PinType pairs[] = {
        {"SIGNAL", 0x008000, true, 0x008000, 0xA6FFA6, u"F", 0xA6FFA6},
        {"BOOL", 0x000080, true, 0x000080, 0xA6A6FF, u"B", 0xA6A6FF},
        {"POLYSIGNAL", 0xFF9623, true, 0xFF9623, 0xFFDCB4, u"", 0xFFDCB4},
        {"CONTROLS", 0x00B0B0, true, 0x48B4AF, 0x9ED8D5, u"", 0x9ED8D5},
        {"POWER", 0x959500, true, 0x959500, 0xC8C800, u"", 0x959500},
        {"ALL", 0x00DC00, true, 0x00DC00, 0xE8FFE8, u"...", 0xE8FFE8},
        {"STRING", 0x000000, true, 0x000000, 0xC0C0C0, u"T", 0xC0C0C0},
        {"FORBIDDEN", 0xFF8000, false, 0, 0, u"", 0xFFFFFF},
        {"PARRAY", 0xFF6A6A, true, 0xFF6A6A, 0xFFDFDF, u"A", 0xFFE9E9},
        {"MANAGE", 0x098AFF, true, 0x30C4F4, 0xCDFAFF, u"i", 0xCDFAFF},
        {"PARRAY_STRING", 0x777639, true, 0x777639, 0xBABB5E, u"A", 0xBABB5E},
        {"EXCEL_INTERFACE", 0x1DE6B5, true, 0x1DE6B5, 0xA0E6B5, u"E", 0xA0E6B5},
        {"DOUBLE", 0x00A600, false, 0, 0, u"", 0xC0FFC0},
    };
    static const PinType t27 = {"FORBIDDEN", 0x781478, true, 0x781478, 0xD278D2, u"S", 0xFFFFFF};
    static const PinType t28 = {"FORBIDDEN", 0x781478, true, 0x781478, 0xD278D2, u"E", 0xFFFFFF};
    // Integer division sends both types of a pair to one row: 3 and 4 give row 1, BOOL, while 25
    // and 26 give row 12, the last. A new row must keep this order.
    if (type >= 1 && type <= 26) return pairs[(type - 1) / 2];
    if (type == 27) return t27;
    if (type == 28) return t28;
    return kForbidden;
}

} // namespace

// Odd types are outputs and even ones inputs: 3 is OUT_BOOL and 4 is IN_BOOL. Forbidden types,
// including 27 and 28, get no prefix.
QString PinTypeName(std::int32_t type) {
    const PinType& p = pinType(type);
    if (type < 1 || type > 26 || std::string_view(p.name) == "FORBIDDEN") return QStringLiteral("FORBIDDEN");
    return QString::fromLatin1(type % 2 ? "OUT_" : "IN_") + QString::fromLatin1(p.name);
}

std::uint32_t PinTypeLinkColor(std::int32_t type) { return pinType(type).linkColor; }
std::uint32_t PinTypeWatchColor(std::int32_t type) { return pinType(type).watchColor; }

// The order of the arguments matters: (2, 1) is accepted and (1, 2) is not. Pairs that work both
// ways, such as 19 with 20, are listed twice. Type 12, IN_ALL, as a accepts any b, and type 11,
// OUT_ALL, as b suits any a.
bool LinkTypeCompatible(std::int32_t a, std::int32_t b) {
    if (a == 12 || b == 11) return true;
    static const std::pair<std::int32_t, std::int32_t> pairs[] = {
        {2, 1}, {6, 5}, {26, 25}, {7, 2}, {8, 1}, {8, 3}, {4, 7}, {4, 3}, {14, 13}, {18, 17},
        {16, 15}, {20, 19}, {19, 20}, {22, 21}, {21, 22}, {24, 23}, {23, 24}, {28, 27}, {27, 28},
    };
    for (const auto& [x, y] : pairs)
        if (x == a && y == b) return true;
    return false;
}

// The type decides which value field is read; for types 11 and 12, which take any value, valueKind
// decides. The tests differ: a longValue of 2 shows as FALSE for type 3 but as 1 for type 11.
QString FormatContactValue(const ContactInfo& c) {
    switch (c.type) {
    case 3: case 4: return c.longValue == 1 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case 1: case 2: return csprintf("%f", double(c.floatValue));
    case 5: case 6: case 13: case 14: return c.textValue;
    case 11: case 12:
        switch (c.valueKind) {
        case 0: return c.longValue ? QStringLiteral("1") : QStringLiteral("0");
        case 1: return csprintf("%f", double(c.floatValue));
        case 4: return c.textValue;
        default: return QStringLiteral("---");
        }
    default: return QStringLiteral("---");
    }
}

// Null is allowed, so an empty reference can be tested without a check of its own.
bool IsLiveWindow(const Control* control) { return control && control->hwnd() && IsWindow(control->hwnd()); }

QString ContactInfo::letter() const {
    const PinType& p = pinType(type);
    if (!p.setsBlockColors) return {};
    const qsizetype n = qsizetype(std::char_traits<char16_t>::length(p.letter));
    // fromRawData makes no copy, so the characters must outlive the string. They do, because they
    // are literals.
    return n > 0 ? QString::fromRawData(reinterpret_cast<const QChar*>(p.letter), n) : QString();
}

// ---- ContactTexts ------------------------------------------------------------------------------

struct ContactTexts::Pair {
    QString name;
    QString description;
    // Stored so that the table can rehash or erase a pair without reading its texts again.
    std::size_t hash = 0;
    // Starts at one, which is the reference that acquire hands to its caller.
    std::atomic<std::int32_t> refs{1};
};

namespace {
// The same characters: a pair keeps copies of its texts, so that characters at the
// address of one of them are those texts.
bool sameData(const QString& a, const QString& b) { return a.constData() == b.constData() && a.size() == b.size(); }

struct TextsView {
    QStringView name, description;
};
// Used for stored pairs and for look-ups alike; the two must agree or a kept pair would not be
// found.
std::size_t hashOf(QStringView name, QStringView description) { return qHashMulti(0, name, description); }
} // namespace

// The kept pairs, found by their texts. A pair is looked up and leaves the table
// under the lock; other copies and releases of a handle take no lock.
class ContactTextTable {
public:
    using Pair = ContactTexts::Pair;

    static ContactTextTable& instance() {
        static ContactTextTable* table = new ContactTextTable;   // also for contacts destroyed at exit
        return *table;
    }

    // A reference to the pair holding these texts, made when there is none.
    Pair* acquire(const QString& name, const QString& description) {
        // The look-up and the added reference share one lock, so releaseLast cannot delete the
        // pair between them.
        std::lock_guard hold(m_lock);
        auto it = m_pairs.find(TextsView{name, description});
        if (it != m_pairs.end()) {
            (*it)->refs.fetch_add(1, std::memory_order_relaxed);
            return *it;
        }
        Pair* p = new Pair{name, description, hashOf(name, description)};
        m_pairs.insert(p);
        return p;
    }

    // Drops the last reference (and the pair) unless a look-up took one meanwhile.
    void releaseLast(Pair* p) {
        std::lock_guard hold(m_lock);
        // The count is tested again under the lock. If a look-up raised it from 1 to 2 while this
        // thread waited, the subtraction returns 2 and the pair stays.
        if (p->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        m_pairs.erase(p);
        delete p;
    }

    std::size_t size() {
        std::lock_guard hold(m_lock);
        return m_pairs.size();
    }

private:
    // Being transparent lets the set search with a TextsView, without building a Pair just to look
    // one up.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const Pair* p) const { return p->hash; }
        std::size_t operator()(const TextsView& v) const { return hashOf(v.name, v.description); }
    };
    struct Equal {
        using is_transparent = void;
        // Comparing addresses is enough between stored pairs, because acquire inserts one only
        // after finding no pair with the same texts.
        bool operator()(const Pair* a, const Pair* b) const { return a == b; }
        bool operator()(const TextsView& v, const Pair* p) const {
            return v.name == p->name && v.description == p->description;
        }
        bool operator()(const Pair* p, const TextsView& v) const { return (*this)(v, p); }
    };
    std::mutex m_lock;
    std::unordered_set<Pair*, Hash, Equal> m_pairs;
};

namespace {
// The pairs this thread took last, by the addresses of their texts: the texts of one
// class come from its module's shared copies. Each slot holds a reference.
thread_local std::array<ContactTexts, 64> t_recentTexts;
} // namespace

ContactTexts::ContactTexts(const QString& name, const QString& description) { assign(name, description); }

// Points the handle at the shared pair for these texts; two empty texts need no pair. It tries the
// cheapest way first: the pair already held, then two slots of this thread's cache, and only then
// the locked table.
void ContactTexts::assign(const QString& name, const QString& description) {
    if (name.isEmpty() && description.isEmpty()) {
        release();
        return;
    }
    if (m_pair && sameData(m_pair->name, name) && sameData(m_pair->description, description)) return;
    // In one of two slots: the one the pair would take first and its neighbour.
    const std::uint64_t at = (quintptr(name.constData()) ^ quintptr(description.constData()) * 31) *
                                 0x9E3779B97F4A7C15ull >> 58;   // 64 slots
    // Compares addresses and sizes, not characters. Equal texts stored elsewhere miss here but
    // still reach the shared pair through acquire.
    auto held = [&](const ContactTexts& t) {
        return t.m_pair && sameData(t.m_pair->name, name) && sameData(t.m_pair->description, description);
    };
    ContactTexts* recent = &t_recentTexts[at];
    if (!held(*recent)) {
        // Flipping the lowest bit pairs slot 6 with 7 and keeps the index within the array.
        ContactTexts& second = t_recentTexts[at ^ 1];
        if (held(second)) {
            recent = &second;
        } else {
            // The older entry moves to the neighbour, whose own reference is dropped. This leaves
            // recent empty, so its pointer can be overwritten below without losing a reference.
            second = std::move(*recent);
            recent->m_pair = ContactTextTable::instance().acquire(name, description);
        }
    }
    Pair* p = recent->m_pair;
    // Taken before the old pair is released, so a pair that is both old and new never drops to
    // zero in between. The cache slot's own reference keeps it alive until then.
    p->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    m_pair = p;
}

ContactTexts::ContactTexts(const ContactTexts& other) noexcept : m_pair(other.m_pair) {
    if (m_pair) m_pair->refs.fetch_add(1, std::memory_order_relaxed);
}

ContactTexts& ContactTexts::operator=(const ContactTexts& other) noexcept {
    // Adding before releasing makes self-assignment work: a count of 1 goes to 2 and back to 1.
    if (other.m_pair) other.m_pair->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    m_pair = other.m_pair;
    return *this;
}

ContactTexts& ContactTexts::operator=(ContactTexts&& other) noexcept {
    // Without this test a self-move would release the pair and then lose it.
    if (this != &other) {
        release();
        m_pair = std::exchange(other.m_pair, nullptr);
    }
    return *this;
}

ContactTexts::~ContactTexts() { release(); }

void ContactTexts::release() noexcept {
    Pair* p = std::exchange(m_pair, nullptr);
    if (!p) return;
    // Not the last reference: a plain decrement. The last one goes under the table's lock,
    // where a look-up may still take the pair.
    std::int32_t refs = p->refs.load(std::memory_order_relaxed);
    // A failed exchange reloads refs, so the loop sees changes made by other threads. Once the
    // count reads 1 it stops, and the locked path decides.
    while (refs > 1)
        if (p->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel)) return;
    ContactTextTable::instance().releaseLast(p);
}

namespace {
const QString& noText() {
    // The accessors return references, so a handle without a pair needs a string that outlives the
    // call.
    static const QString empty;
    return empty;
}
} // namespace

const QString& ContactTexts::name() const noexcept { return m_pair ? m_pair->name : noText(); }
const QString& ContactTexts::description() const noexcept { return m_pair ? m_pair->description : noText(); }

// Also counts pairs that only a thread's cache still holds.
std::size_t ContactTexts::keptPairs() { return ContactTextTable::instance().size(); }

// ---- ComponentInfo -----------------------------------------------------------------------------

const ContactInfo* ComponentInfo::contact(std::int32_t number) const {
    if (number < 1 || std::size_t(number) > contacts.size()) return nullptr;
    return &contacts[std::size_t(number) - 1];
}

// Like contact(), but grows the list up to number. Growth can move the contacts, so pointers
// obtained earlier must not be kept across a call. From an empty list, number 1 reserves 4 places,
// and number 5 then reserves 8.
ContactInfo* ComponentInfo::contactSlot(std::int32_t number) {
    if (number < 1 || number > kMaxContacts) return nullptr;
    if (contacts.size() < std::size_t(number)) {
        // Announced one by one: room for a block's usual few at the first.
        if (contacts.capacity() < std::size_t(number))
            contacts.reserve(std::max({std::size_t(number), 2 * contacts.capacity(), std::size_t(4)}));
        contacts.resize(std::size_t(number));
    }
    return &contacts[std::size_t(number) - 1];
}

// Compares the GUID with four 32-bit words in little-endian layout. With data2 0x1234 and data3
// 0x5678, b must be 0x56781234; data4 bytes 01 02 03 04 make c 0x04030201.
bool ComponentInfo::HasGuid(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) const {
    if (guid.data1 != a) return false;
    if (guid.data2 != std::uint16_t(b & 0xFFFF) || guid.data3 != std::uint16_t(b >> 16)) return false;
    const std::uint32_t w2 = std::uint32_t(guid.data4[0]) | std::uint32_t(guid.data4[1]) << 8 |
                             std::uint32_t(guid.data4[2]) << 16 | std::uint32_t(guid.data4[3]) << 24;
    const std::uint32_t w3 = std::uint32_t(guid.data4[4]) | std::uint32_t(guid.data4[5]) << 8 |
                             std::uint32_t(guid.data4[6]) << 16 | std::uint32_t(guid.data4[7]) << 24;
    return w2 == c && w3 == d;
}

// Announces or replaces one contact. The position x, y is a fraction of the main rectangle. A
// number outside the permitted range is ignored. With bulk set the block is not resized, so
// UpdateBlockSize has to follow the last contact of a series.
void ComponentInfo::SetContact(std::int32_t number, const QString& name, const QString& description, float x, float y,
                               std::int32_t kind, std::int32_t type, std::int32_t valueKind, bool flag1, bool flag2,
                               bool bulk) {
    ContactInfo* c = contactSlot(number);
    if (!c) return;
    c->number = std::int16_t(number);   // 1..100: contactSlot refuses others
    c->texts.assign(name, description);
    c->flag1 = flag1;
    c->flag2 = flag2;
    c->kind = kind;
    c->type = type;
    c->valueKind = valueKind;
    c->x = x;
    // Stored upside down, so 0.25 becomes 0.75, while the marker below uses y as it was passed.
    c->y = 1.0f - y;
    c->reserved = 65535;
    c->linked = false;

    const float W = float(main.width()), H = float(main.height());
    auto t = [](float v) { return std::int32_t(v); };
    bool placed = true;
    HostRect m;
    // Markers are 10 by 8 pixels, or 8 by 10 for kinds 5 and 6. Kind 1 starts at the left edge and
    // kind 5 at the top; kinds 2 and 6 end at the given position. For kind 1 with height 52 and y
    // 0.5, the marker spans 0 to 10 across and 22 to 30 down. Other kinds keep the marker they
    // had.
    switch (kind) {
    case 1: m = {0, t(H * y - 4), 10, t(H * y + 4)}; break;
    case 2: m = {t(W * x - 10), t(H * y - 4), t(W * x), t(H * y + 4)}; break;
    case 5: m = {t(W * x - 4), 0, t(W * x + 4), 10}; break;
    case 6: m = {t(W * x - 4), t(H * y - 10), t(W * x + 4), t(H * y)}; break;
    default: placed = false; break;
    }
    // Computed relative to the component, then shifted to where it lies.
    if (placed) c->marker = m.moved(main.left, main.top);

    const PinType& p = pinType(type);
    if (p.setsBlockColors) {
        c->linkColor = p.blockLinkColor;
        c->fillColor = p.blockFill;
    }
    c->currentFill = c->fillColor;
    c->present = !(kind == 0 && type == 0);
    if (!bulk) UpdateBlockSize();
}

void ComponentInfo::UpdateBlockSize() {
    int left = 0, right = 0;
    // Counting stops at the first slot that is not present, so contacts after a gap don't affect
    // the size.
    for (std::size_t i = 0; i < contacts.size() && i < std::size_t(kMaxContacts) && contacts[i].present; ++i) {
        if (contacts[i].kind == 1) ++left;
        else if (contacts[i].kind == 2) ++right;
    }
    // The side with more contacts sets the height, at 16 each plus 20, but never under 52. Three
    // on the left and one on the right give 68; one or two give 52.
    const std::int32_t b = 16 * std::max(left, right);
    main.bottom = main.top + (b + 20 < 52 ? 52 : b + 20);
    main.right = main.left + (wideBlock ? 180 : 62);
    block = main;
}

} // namespace kuv
