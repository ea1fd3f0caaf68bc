#pragma once
// Small pieces every array block uses:
//   ArrayInput        a float array kept as the block's own copy, made on receipt
//   StringArrayInput  the same for an array of strings (kind 104)
//   ResultBuffer      the 500000-float output buffer: the host's, or the base's private one
//   ChoiceProperty    a text property with a fixed list of translated choices, kept as an index
// Counts from outside are bounded to KUV_MAX_ARRAY before use; a null array or a
// count of 0 or less keeps an empty array.
#include <KuvBasicOle.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace kuv {

// The count of an arriving array bounded to 0 .. KUV_MAX_ARRAY (0 for a null address).
std::int32_t boundedCount(Address data, std::int32_t count);

class ArrayInput {
public:
    // Copies the floats of an arriving array; a null array or a count of 0 or less keeps nothing.
    void receive(Address data, std::int32_t count);
    void assign(const float* data, std::int32_t count) { receive(Address(data), count); }
    void clear() { m_values.clear(); }

    bool empty() const { return m_values.empty(); }
    std::int32_t count() const { return std::int32_t(m_values.size()); }
    const float* data() const { return m_values.empty() ? nullptr : m_values.data(); }
    float operator[](std::int32_t i) const { return m_values[std::size_t(i)]; }

private:
    std::vector<float> m_values;
};

class StringArrayInput {
public:
    // Copies the strings of an arriving array of kind 104; an array of another kind,
    // a null array or a count of 0 or less keeps nothing.
    void receive(Address data, std::int32_t count, std::int32_t kind);
    void clear() { m_values.clear(); }

    bool empty() const { return m_values.empty(); }
    std::int32_t count() const { return std::int32_t(m_values.size()); }
    const QString& operator[](std::int32_t i) const { return m_values[std::size_t(i)]; }

private:
    std::vector<QString> m_values;
};

// One output buffer of KUV_MAX_ARRAY floats, taken once when the window is created.
struct ResultBuffer {
    float* data = nullptr;
    std::int32_t index = -1;     // the host's buffer index (-1 for a private buffer)
    void acquire(CKuvBasicOle& block) { data = block.AllocSharedBuffer(&index); }
};

// A choice property: its texts are the ones a help string lists after its colon,
// each ended by ";" ("Вариант:Значение;Индекс в массиве;"). They are translated
// once at window creation; an assigned text equal to one of the translated texts
// selects its index, any other text the default index; the getter answers the
// translated text of the index.
class ChoiceProperty {
public:
    explicit ChoiceProperty(const char* help, int defaultIndex = 0);

    // The choice texts of a help string.
    static QStringList choicesOfHelp(const QString& help);

    void translate(CKuvBasicOle& block);
    // Selects by text; returns the index now selected.
    int select(const QString& text);
    void setIndex(int index) { m_index = index >= 0 && index < m_texts.size() ? index : m_default; }
    int index() const { return m_index; }
    QString text() const { return m_texts.value(m_index); }
    int size() const { return int(m_texts.size()); }

private:
    QStringList m_texts;
    int m_default = 0;
    int m_index = 0;
};

} // namespace kuv
