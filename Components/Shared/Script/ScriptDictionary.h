#pragma once
// Scripting.Dictionary: keys and items in the order they were added, keys
// compared as binary or as text (CompareMode), For Each going over the keys.
#include <kuv/dispatch.h>

#include <QHash>
#include <QString>

#include <vector>

namespace kuv::script {

constexpr DISPID kDispidNewEnum = -4;   // the collection's keys for For Each

class Dictionary : public IDispatch {
public:
    HRESULT Invoke(DISPID id, WORD flags, DispParams& params, Variant* result, ExcepInfo* excep) override;
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) override;
    const TypeInfo* GetTypeInfo() const override;

private:
    qsizetype find(const Variant& key) const;
    QString hashKey(const Variant& key) const;
    void add(Variant key, Variant item);
    void removeAt(qsizetype at);
    Variant& item(const Variant& key);
    Variant list(bool keys) const;
    Variant dispatch(DISPID id, WORD flags, DispParams& params);

    struct Entry {
        Variant key, item;
        bool live = true;
    };
    // Removed entries stay as gaps until they are half of the list (a removal is not a shift).
    std::vector<Entry> m_entries;
    std::size_t m_gaps = 0;
    QHash<QString, qsizetype> m_index;
    std::int32_t m_compareMode = 0;
};

// The objects CreateObject makes inside the engine (null for a ProgID that is not one of them).
ComPtr<IDispatch> createBuiltinObject(const QString& progId);

}  // namespace kuv::script
