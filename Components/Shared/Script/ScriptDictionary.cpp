// Scripting.Dictionary of the script language.
#include "ScriptDictionary.h"

#include "ScriptValues.h"

#include <cstring>

namespace kuv::script {

namespace {

constexpr std::int32_t kErrKeyExists = 457;       // "This key is already associated with an element of this collection"
constexpr std::int32_t kErrElementNotFound = 32811; // "Element not found"
// The limit of 4194304 counts live entries only; gaps left by removals do not use it up.
constexpr std::size_t kMaxEntries = 4u * 1024u * 1024u;

// Item has the id of the default member, so d("a") and d.Item("a") reach the same code.
enum Member : DISPID { kItem = DISPID_VALUE, kAdd = 1, kExists = 2, kRemove = 3, kRemoveAll = 4, kKeys = 5,
                       kItems = 6, kCount = 7, kCompareMode = 8, kKey = 9 };

struct Name {
    const char* name;
    DISPID id;
};
const Name kNames[] = {{"Item", kItem},         {"Add", kAdd},     {"Exists", kExists},
                       {"Remove", kRemove},     {"RemoveAll", kRemoveAll}, {"Keys", kKeys},
                       {"Items", kItems},       {"Count", kCount}, {"CompareMode", kCompareMode},
                       {"Key", kKey},           {"_NewEnum", kDispidNewEnum}};

// Carries a plain HRESULT for calls that do not fit the member, such as a wrong argument count.
// Errors the script should see with a number go through raise instead.
struct Failure {
    HRESULT hr;
};

Variant argAt(const DispParams& p, unsigned i) { return plainValue(p[i]); }

void needCount(const DispParams& p, unsigned n) {
    if (p.count != n) throw Failure{DISP_E_BADPARAMCOUNT};
}

}  // namespace

HRESULT Dictionary::GetIDsOfNames(const QString& name, DISPID* id) {
    for (const Name& n : kNames) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *id = n.id;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

const TypeInfo* Dictionary::GetTypeInfo() const {
    static const TypeInfo info = [] {
        TypeInfo t;
        t.name = QStringLiteral("Dictionary");
        return t;
    }();
    return &info;
}

// Numbers of every type are one key (1, 1& and 1.0); a text is another key than the
// number it spells; text mode folds the case.
QString Dictionary::hashKey(const Variant& key) const {
    // The first letter keeps the kinds of key apart: the text "1" becomes s1 and the number 1
    // becomes n1, while an empty text is s and an Empty value is e. Entries are compared by this
    // text alone.
    switch (key.vt()) {
    case VT_EMPTY: return QStringLiteral("e");
    case VT_NULL: return QStringLiteral("z");
    case VT_BOOL: return key.boolVal() ? QStringLiteral("b1") : QStringLiteral("b0");
    case VT_BSTR: return u's' + (m_compareMode == 0 ? key.bstr() : key.bstr().toCaseFolded());
    case VT_DATE: return u'd' + QString::number(key.date(), 'g', 17);
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // Objects are told apart by address, so two objects with equal contents are two keys.
        const void* p = key.vt() == VT_DISPATCH ? static_cast<const void*>(key.dispatch())
                                                : static_cast<const void*>(key.unknown());
        return u'o' + QString::number(quintptr(p), 16);
    }
    default:
        if (key.isArray()) raise(kErrTypeMismatch);
        // Seventeen significant digits are enough to tell any two different doubles apart, so
        // distinct numbers do not fall together.
        return u'n' + QString::number(toDouble(key), 'g', 17);
    }
}

qsizetype Dictionary::find(const Variant& key) const { return m_index.value(hashKey(key), -1); }

// Appends an entry and records its position in the index. The size before the push is that
// position, and the hash is made before the key is moved away. Nothing has changed yet when a
// duplicate key or a full dictionary raises its error.
void Dictionary::add(Variant key, Variant item) {
    const QString h = hashKey(key);
    if (m_index.contains(h)) raise(kErrKeyExists);
    if (m_entries.size() - m_gaps >= kMaxEntries) raise(kErrOutOfMemory);
    m_index.insert(h, qsizetype(m_entries.size()));
    m_entries.push_back(Entry{std::move(key), std::move(item), true});
}

// Leaves a gap in place of the entry, so the positions the index holds for the others stay right.
// The list is packed once there are at least 16 gaps and they make up half of it: 16 gaps among 32
// entries pack, 16 among 33 do not.
void Dictionary::removeAt(qsizetype at) {
    Entry& e = m_entries[std::size_t(at)];
    // The hash comes from the stored key, so it must be made before the entry is overwritten.
    m_index.remove(hashKey(e.key));
    e = Entry{Variant(), Variant(), false};
    ++m_gaps;
    if (m_gaps < 16 || m_gaps * 2 < m_entries.size()) return;
    std::vector<Entry> kept;
    kept.reserve(m_entries.size() - m_gaps);
    for (Entry& x : m_entries)
        if (x.live) kept.push_back(std::move(x));
    m_entries = std::move(kept);
    m_gaps = 0;
    m_index.clear();
    // Packing moved the entries down, so every position is entered anew. Positions found before a
    // removal must not be used after it.
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_index.insert(hashKey(m_entries[i].key), qsizetype(i));
}

Variant Dictionary::list(bool keys) const {
    // Sized by the live entries, with lower bound 0; gaps are skipped, so the values come in the
    // order in which their keys were added.
    SafeArray arr(VT_VARIANT, std::uint32_t(m_entries.size() - m_gaps), 0);
    std::size_t n = 0;
    for (const Entry& e : m_entries)
        if (e.live) arr.variants()[n++] = keys ? e.key : e.item;
    return Variant(std::move(arr));
}

// The item of a key; a key not there yet is added with Empty, as the language does.
Variant& Dictionary::item(const Variant& key) {
    qsizetype at = find(key);
    if (at < 0) {
        add(key, Variant());
        // A new entry always goes to the end, so its position needs no second lookup. The
        // reference returned is good only until the next change to the entries.
        at = qsizetype(m_entries.size()) - 1;
    }
    return m_entries[std::size_t(at)].item;
}

Variant Dictionary::dispatch(DISPID id, WORD flags, DispParams& p) {
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    switch (id) {
    case kItem:
        if (put) {
            needCount(p, 2);
            // Only a by-reference wrapper is removed; an object is stored as the object and not as
            // its default value.
            Variant value = p[1].isByRef() ? p[1].deref() : p[1];
            item(argAt(p, 0)) = std::move(value);
            return {};
        }
        needCount(p, 1);
        return item(argAt(p, 0));
    case kAdd:
        if (put) break;
        needCount(p, 2);
        add(argAt(p, 0), p[1].isByRef() ? p[1].deref() : p[1]);
        return {};
    case kExists:
        if (put) break;
        needCount(p, 1);
        return Variant(find(argAt(p, 0)) >= 0);
    case kRemove: {
        if (put) break;
        needCount(p, 1);
        const qsizetype at = find(argAt(p, 0));
        if (at < 0) raise(kErrElementNotFound);
        removeAt(at);
        return {};
    }
    case kRemoveAll:
        if (put) break;
        needCount(p, 0);
        m_entries.clear();
        m_gaps = 0;
        m_index.clear();
        return {};
    case kKeys:
    case kItems:
    case kDispidNewEnum:
        if (put) break;
        needCount(p, 0);
        // For Each over the dictionary takes this path with the enumerator id and so walks the
        // keys, in a copy that later changes do not affect.
        return list(id != kItems);
    case kCount:
        if (put) break;
        needCount(p, 0);
        return Variant(std::int32_t(m_entries.size() - m_gaps));
    case kCompareMode:
        if (put) {
            needCount(p, 1);
            const std::int32_t mode = toLong(argAt(p, 0));
            // The index holds hashes made under the current mode, so the mode may change only
            // while no live entry exists. Comparing with m_gaps allows for entries that were
            // removed but not yet packed. Modes 1 and 2 both fold case in hashKey.
            if (mode < 0 || mode > 2 || m_entries.size() != m_gaps) raise(kErrInvalidCall);
            m_compareMode = mode;
            return {};
        }
        needCount(p, 0);
        return Variant(m_compareMode);
    case kKey: {
        if (!put) break;
        needCount(p, 2);
        const qsizetype at = find(argAt(p, 0));
        if (at < 0) raise(kErrElementNotFound);
        Variant fresh = argAt(p, 1);
        const QString h = hashKey(fresh);
        // A match at the same position is the entry itself and is allowed, as when "a" is renamed
        // to "A" in text mode.
        if (const qsizetype other = m_index.value(h, -1); other >= 0 && other != at) raise(kErrKeyExists);
        // The old hash goes first: when old and new hash are equal, the reverse order would delete
        // the entry just written. Item and position stay, so the order of the keys does not
        // change.
        m_index.remove(hashKey(m_entries[std::size_t(at)].key));
        m_index.insert(h, at);
        m_entries[std::size_t(at)].key = std::move(fresh);
        return {};
    }
    default: break;
    }
    // Unknown ids end here, and so do known members used in the wrong direction, such as assigning
    // to Count or reading Key.
    throw Failure{DISP_E_MEMBERNOTFOUND};
}

HRESULT Dictionary::Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) {
    try {
        // The result is taken into a local first, so the caller's variable is written only when
        // the call succeeds.
        Variant r = dispatch(id, flags, params);
        if (result) *result = std::move(r);
        return S_OK;
    } catch (const Failure& f) {
        return f.hr;
    } catch (const ScriptException& x) {
        return toCaller(x, excep);
    }
}

// A name other than this one gives an empty pointer and no error, which leaves the response to the
// caller.
ComPtr<IDispatch> createBuiltinObject(const QString& progId) {
    if (progId.compare(QLatin1String("Scripting.Dictionary"), Qt::CaseInsensitive) == 0)
        return makeObject<Dictionary>();
    return {};
}

}  // namespace kuv::script
