#pragma once
// The multiplexer and the demultiplexer: the address input selects one of the
// block's data lines (0 to 50 of them); a new line count rebuilds the contacts.
#include <KuvBasicOle.h>

namespace kuv {

class CKuvSwitchCtrl : public CKuvBasicOle {
public:
    static constexpr std::int32_t kMaxLines = 50;

    std::uint32_t componentVersion() const override { return 0x30000; }

    std::int32_t GetLines() const { return m_lines; }
    void SetLines(std::int32_t n);
    std::int32_t GetState() const { return m_state; }

protected:
    // The contacts for the current count; at creation a single line has a place of its own.
    virtual void addContacts(bool atCreation) = 0;
    // The height after a change of the count.
    virtual std::int32_t rebuiltHeight() const = 0;

    // OnCreate, the indexed caption and the first contacts.
    int CreateSwitch(const QString& title);
    // The count under its persisted name, then "Состояние"; a count loaded after
    // the contacts were made rebuilds them.
    void ExchangeLines(PropExchange& px, const QString& countName);
    // The address input (stored at position 0): a float is truncated, a long taken as it is.
    void TakeAddress(std::int32_t parametr, std::int32_t parametrType, const QString& helpString);
    bool addressValid() const { return m_state >= 1 && m_state <= m_lines; }
    // Stores a long, TEXT2 or float word as received; false for other types.
    bool StoreWord(std::size_t position, std::int32_t value, std::int32_t type, const QString& helpString);
    // Stores and sends a long, float or TEXT2 word (TEXT2 with name before the
    // help string); false for other types.
    bool PassOnWord(std::size_t position, std::int32_t contact, const QString& name, std::int32_t value,
                    std::int32_t type);
    static bool isFloat(std::int32_t type) {
        return type == VT_KUV_FLOAT || type == VT_KUV_FLOAT_BAD || type == VT_KUV_FLOAT_UNCERTAIN;
    }
    static bool isDouble(std::int32_t type) {
        return type == VT_KUV_DOUBLE || type == VT_KUV_DOUBLE_BAD || type == VT_KUV_DOUBLE_UNCERTAIN;
    }

    std::int32_t m_lines = 1;
    std::int32_t m_built = 1;
    std::int32_t m_state = 1;

private:
    static std::int32_t bounded(std::int32_t n);
    void RebuildContacts();
};

} // namespace kuv
