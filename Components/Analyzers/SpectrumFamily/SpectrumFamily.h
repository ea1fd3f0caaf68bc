#pragma once
// The spectrum front-ends' common skeleton: CKuvSpectrumBase owns the unit
// wrapper of the members that attach a unit of their own, borrows the output
// buffers from the host (private ones where the host lends none), names the
// outputs after the help string, takes channels and the write-to-file pulse
// from the inputs, and reads the unit's results into a bounded receive buffer.
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <Units.h>

#include <kuv/protocol.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace kuv::spectrum {

// The unit wrapper: SendParams runs the owner's list, and only while the unit
// was attached and its control exists.
class SpectrumUnit : public CsetParamS {
public:
    std::function<void(SpectrumUnit&)> sendList;

protected:
    void SendParamList() override {
        if (sendList) sendList(*this);
    }
};

// One output array: the host's buffer index and the floats (never null after
// AllocOutputBuffers), with room for `capacity` floats.
struct OutputBuffer {
    std::int32_t index = 0;
    float* data = nullptr;
    std::int32_t capacity = 0;
    bool lent = false;            // the host's buffer, not a private one
};

// The words of a text-valued property, untranslated until translate().
// Matching compares the words with their outer blanks trimmed ("; Наталла"
// in a help string is the word "Наталла"); case counts.
class ChoiceWords {
public:
    ChoiceWords() = default;
    ChoiceWords(std::initializer_list<const char*> russian);
    void translate(CKuvBasicOle& owner);
    std::int32_t size() const { return std::int32_t(m_words.size()); }
    const QString& word(std::int32_t i) const { return m_words.at(std::size_t(i)); }
    // The index of the word equal to text, -1 when none.
    std::int32_t find(const QString& text) const;
    // The getter: an index outside the list is first reset to fallback.
    QString get(std::int32_t& index, std::int32_t fallback) const;
    // The setter: the matched index, else fallback (a negative fallback keeps current).
    std::int32_t match(const QString& text, std::int32_t current, std::int32_t fallback) const;
    // The same over the count words from first: the getter resets an index
    // outside 0..count-1 to fallback and answers word first + index; the
    // setter answers the index of the first equal word, else fallback.
    QString getIn(std::int32_t& index, std::int32_t first, std::int32_t count, std::int32_t fallback) const;
    std::int32_t findIn(const QString& text, std::int32_t first, std::int32_t count, std::int32_t fallback) const;

private:
    std::vector<QString> m_words;
};

// On/off of a value on a contact: any nonzero value by its type is on. The
// switch value is 0 for off and 1 or -1 by the value's sign (a float 1.0 is 1,
// -1.0 is -1; a long keeps its sign; a text is read as a number).
std::int32_t SwitchValue(std::int32_t value, std::int32_t type, const QString& text = QString());
inline bool IsOn(std::int32_t value, std::int32_t type, const QString& text = QString()) {
    return SwitchValue(value, type, text) != 0;
}

// The decimation texts: "%d" of 10^k; k from a number x is log10(x) rounded.
// A text that is no positive number, or whose k is outside 0..9 (no decimation
// the data server gives), leaves k as it was (nullopt).
constexpr std::int32_t kMaxDecimationExponent = 9;
QString DecimationText(std::int32_t k);
std::optional<std::int32_t> DecimationExponent(const QString& text);

// The band fraction (0 1/1, 1 1/3, 2 1/12, 3 1/24) by the first four words of
// a list that holds them as "1/1", "1/12", "1/3", "1/24": the getter resets a
// fraction outside 0..3 to 1; the setter answers 1 for a text none matches.
QString FractionWord(const ChoiceWords& words, std::int32_t& fraction);
std::int32_t FractionOf(const ChoiceWords& words, const QString& text);

// v within [lo, hi]; a NaN becomes lo.
float ClampFloat(float v, float lo, float hi);
std::int32_t ClampLong(std::int32_t v, std::int32_t lo, std::int32_t hi);

// The pieces of a help string split at ";" (empty pieces skipped).
QStringList SplitNames(const QString& helpString);

// What a result read from the unit holds.
struct UnitResult {
    std::int32_t count = 0;       // floats in the receive buffer (at most its size)
    std::int32_t kind = 0;        // the unit's status word: the result's kind
    std::int32_t announced = 0;   // the count the unit gave (may exceed the room)
    bool cut() const { return announced != count; }
};

class CKuvSpectrumBase : public CKuvBasicOle, public IEventSink {
public:
    static constexpr int kFirstUnitId = 1001;
    static constexpr int kLastUnitId = 1101;
    static constexpr std::uintptr_t kNoTimer = 0;

    enum class Link { OwnUnit, HostRegistration };

    // receiveSize: floats of the receive buffer (own-unit members; 0 for none).
    CKuvSpectrumBase(Link link, std::int32_t receiveSize);
    ~CKuvSpectrumBase() override;

    void OnClose() override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    // Own unit: the base's handling, then attach and send the parameters with
    // service mode 0 at run, detach at stop. The host-registration member: the base only.
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;

    // The unit's event 1 (own-unit members).
    virtual void OnUnitResult() {}
    // WM_KUV_SERVICE_MODE (own-unit members): the unit's service mode with wParam.
    virtual LRESULT OnServiceMode(WPARAM w);

    Link link() const { return m_link; }
    const std::vector<OutputBuffer>& outputs() const { return m_outputs; }
    const QStringList& outputNames() const { return m_outputNames; }
    std::int32_t receiveSize() const { return std::int32_t(m_receive.size()); }
    const float* received() const { return m_receive.data(); }

    SpectrumUnit m_unit;

protected:
    // Creation steps 1 to 3: channel list wanted, the base's creation, the
    // numbered caption. -1 when the window could not be made.
    int CreateSpectrum(const QString& title);
    // The unit name and the control as the unit's parent (events come here).
    void SetUpUnit(const QString& unitName);
    // One contact (translated), by number.
    void AddSpectrumContact(std::int32_t number, const char* caption, const char* description, float x, float y,
                            std::int32_t kind, std::int32_t type, std::int32_t valueKind, bool flag1, bool flag2);
    // Float-array outputs on the right edge, in the order given.
    struct ArrayContact {
        std::int32_t number;
        const char* caption;
        const char* description;
        float y;
    };
    void AddArrayOutputs(std::initializer_list<ArrayContact> outputs);

    // Event 140 once per buffer with the requested count; a buffer the host
    // does not lend is a private one of that many floats.
    void AllocOutputBuffers(std::int32_t buffers, std::int32_t floats);
    OutputBuffer& output(std::size_t k) { return m_outputs.at(k); }

    // Rebuilds the output-name list from the help string.
    void SplitOutputNames();
    // Entry j of the list when it has more than j entries, else the whole help string.
    QString OutputName(std::size_t j) const;

    // Copies n floats (at most the buffer's room) into output buffer k and
    // sends them on the contact under name entry j; the count sent.
    std::int32_t SendOutput(std::size_t k, std::int32_t contact, std::size_t nameEntry, const float* src,
                            std::int32_t n);

    // GetState (capacity-aware) into the receive buffer; false when it did
    // not answer 0 or gave a negative count. A count above the room is cut to
    // what the unit wrote (UnitResult::cut tells).
    bool ReadUnitResult(UnitResult* out);

    // The unit was attached and its control exists.
    bool UnitLive() const { return m_unit.m_pAttached && m_unit.isWindow(); }
    // SetParam while the project runs on a live unit.
    void SendParam(std::int32_t number, double value);
    // SetParam on a live unit, running or not.
    void SendParamAlways(std::int32_t number, double value);
    // The switch: 255 when on, 127 when off, with 0.0, while running.
    void SendSwitch(bool on);
    // A yes/no setting kept as the automation boolean (-1 for yes), sent as
    // `parameter` while running; the project is modified.
    void SetFlag(std::int32_t& field, bool v, std::int32_t parameter);

    // The channel input: SelectChannelsByName for the slot, then the first
    // resolved identifier's entries of the pushed list. Empty: the name
    // becomes empty. Taken: index and name from the (last) matching entry, and
    // the index goes out as parameter `parameter` while running (when >= 0).
    enum class ChannelInput { Empty, NoMatch, Taken };
    ChannelInput TakeChannelInput(const QString& text, int slot, std::int32_t& index, QString& name,
                                  std::int32_t parameter);

    // The write-to-file pulse: only while running and for a nonzero value.
    // The FileName by variant A; an empty one asks the save dialog (a
    // cancelled dialog ends it); the folders are made with kfCreatePath and,
    // when that answers 0, the name goes out with SetParamString as
    // `parameter`. The name when it was made ready, nullopt otherwise.
    std::optional<QString> WriteToFileInput(std::int32_t value, std::int32_t type, const QString& text,
                                            const QString& fileName, const QString& defaultName,
                                            std::int32_t parameter);

private:
    Link m_link;
    std::vector<float> m_receive;
    std::vector<OutputBuffer> m_outputs;
    std::vector<std::unique_ptr<float[]>> m_private;
    QStringList m_outputNames;
};

} // namespace kuv::spectrum
