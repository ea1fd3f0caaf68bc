#pragma once
// GeneratorLink: what every generator component shares. One family control
// class, CKuvGeneratorFamilyCtrl, is compiled into each generator module; the
// module's .cpp supplies its description, a GeneratorSpec, through
//     const kuv::generator::GeneratorSpec& kuv::generator::generatorSpec();
// and registers the class (or a class derived from it) with
//     KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFamilyCtrl, "KuvGeneratorSaw", ...)
// CMakeLists: kuv_add_component(<Module> SOURCES <Module>.cpp LIBS kuvgeneratorlink).
//
// API (stable):
// - GeneratorSpec: identity (module, title, interface name, version, kind code),
//   params (ParamSpec, made by floatParam / boolParam / onParam / namedParam /
//   textParam; position in the list = the signal block order), dispatch ids of
//   Number, DeviceType, SerialNumber, SetSignal's arguments, the input contacts
//   (InputSpec: contact 1 "Канал" is always added), the full send (SendStep:
//   sendParam / sendValue / sendDerived), the hosted re-send (params in order;
//   each sends its code of the route) and its superposition contacts (one per
//   route: the sine has two), the persisted names (PersistSpec, gates inclusive).
// - CKuvGeneratorFamilyCtrl: the family control. Its virtual hooks let a member add
//   behaviour: SendSignal (the full send after the address), SendParam (one
//   parameter's single send), UnitText / HostText (a text parameter as the unit
//   and the host get it), OnOtherGenCode (codes other than 100), currentSlot and
//   kindCode (the sine), ReportRefusedText.
//   State: m_unit (the family's CsetParamS: a CUnit with GeneratorParams),
//   m_nDeviceCode, m_nSerial, m_bHosted, m_hHostTarget, m_nCheckedIndex,
//   m_sChannelText, m_sGeneratorWord, m_menu.
//   Routines by name: GeneratorSendParams, GeneratorSendAddress,
//   GeneratorSetProperty (PutFloat / PutBool / PutNamed / PutText),
//   GeneratorQueryUnit, GeneratorNumberMenu, SendSingle, FireHosted.
// - Free helpers (GeneratorRules.h, library kuvgeneratorrules, usable without
//   generatorSpec()): device types and address, FloatPutChanges, UnitSafeCode,
//   ContactFloat, the number menu and the channel report helpers.
// Unit parameter switches: 256 then 255 switch a generator on, 128 then 127 off.
#include "GeneratorRules.h"

#include <ComponentModule.h>
#include <Units.h>

#include <kuv/commdlg.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kuv::generator {

constexpr std::int32_t kNoIndex = -1;    // no single send
constexpr std::int32_t kOnPair = -2;     // the on flag: 256/255 or 128/127
constexpr std::int32_t kNoCode = -1;     // no event-151 code

constexpr std::uintptr_t kChannelTimer = 1;
constexpr UINT kChannelRetryMs = 500;

enum class ParamKind { Float, Bool, Named, Text };

struct ParamSpec {
    const char* name = "";          // dispatch name
    DISPID dispid = 0;
    ParamKind kind = ParamKind::Float;
    const char* help = "";
    float def = 0;                  // Float: value; Bool: 0/1; Named: code
    const char* textDef = "";       // Text
    std::int32_t index[2] = {kNoIndex, kNoIndex};   // SetParam index per slot (slot 1 = the sine's second)
    std::int32_t code[2] = {kNoCode, kNoCode};      // event-151 code per slot / route
    std::vector<const char*> names; // Named: the names of codes 0, 1, ... (translated at creation)
    bool isOn = false;              // the generator's on flag

    // The second slot's index and code (the sine).
    ParamSpec& slot2(std::int32_t idx, std::int32_t cd) { index[1] = idx; code[1] = cd; return *this; }
};

ParamSpec floatParam(const char* name, DISPID id, const char* help, float def, std::int32_t index, std::int32_t code);
ParamSpec boolParam(const char* name, DISPID id, const char* help, bool def, std::int32_t index, std::int32_t code);
// "Activate", "Наличие сигнала", the on pair, off by default.
ParamSpec onParam(DISPID id, std::int32_t code);
ParamSpec namedParam(const char* name, DISPID id, const char* help, std::vector<const char*> names, std::int32_t def,
                     std::int32_t index, std::int32_t code);
ParamSpec textParam(const char* name, DISPID id, const char* help, std::int32_t index, std::int32_t code);

// How an input contact hands its value to its parameter. Values are converted
// by their type (a long as its value, a float as its value, a text parsed).
enum class InputKind {
    Float,          // IN_SIGNAL, a float parameter
    Bool,           // IN_BOOL, nonzero = on
    IntFromFloat,   // IN_SIGNAL, truncated to an integer (a named code)
    TextRecord,     // IN_STRING through RefreshDataU: a text parameter
    NamedRecord,    // IN_STRING through RefreshDataU: a named code decoded, always sent
};

struct InputSpec {
    std::int32_t number = 0;
    const char* caption = "";
    const char* description = "";
    InputKind kind = InputKind::Float;
    int param = 0;                  // position in GeneratorSpec::params
    bool flag1 = false;
};

struct GeneratorParams;

struct SendStep {
    enum Kind { Param, Value, Derived } kind = Param;
    int param = 0;                  // Param: its index of the current slot; a Text goes by SetParamAnsi
    std::int32_t index = 0;         // Value, Derived
    double value = 0;               // Value
    // Derived: computed from the parameters; a non-finite result is not sent.
    double (*derive)(const GeneratorParams&) = nullptr;
};
SendStep sendParam(int param);
SendStep sendValue(std::int32_t index, double value);
SendStep sendDerived(std::int32_t index, double (*derive)(const GeneratorParams&));

// A persisted name: target is a parameter position or one of the header targets.
constexpr int kPersistNumber = -10;
constexpr int kPersistSerial = -11;
struct PersistSpec {
    const char* name = "";
    int target = 0;
    std::uint32_t gate = 0x10000;   // exchanged when both version words reach it
    std::optional<double> def;      // none: a missing value leaves the field
    const char* textDef = nullptr;  // Text default (null: none)
};

struct GeneratorSpec {
    const char* module = "";        // "KuvGeneratorLinCHM"
    const char* title = "";         // default caption
    const char* interfaceName = ""; // "_DKuvGeneratorLinCHM"
    std::uint32_t version = 0x30000;
    std::int32_t kindCode = 0;      // SetParam 0
    std::int32_t outputValueKind = 0;
    bool clearsAddressAfterSend = false;   // the sine and the logarithmic sweep

    std::vector<ParamSpec> params;
    DISPID numberId = 0, deviceTypeId = 0, serialId = 0;
    const char* numberHelp = kNumberHelp;
    const char* deviceTypeHelp = kDeviceTypeHelp;
    const char* serialHelp = kSerialHelp;

    std::vector<int> setSignalArgs;        // params in argument order
    std::vector<VARTYPE> setSignalTypes;   // their type-library types (VT_R4, VT_I4, VT_BSTR, VT_BOOL)
    std::vector<const char*> setSignalNames;
    const char* setSignalHelp = "";
    bool setSignalHidden = false;          // answered but not in the type library

    std::vector<InputSpec> inputs;
    std::vector<SendStep> fullSend;        // after SetParam(0, kind), before the on pair
    std::vector<int> resend;               // hosted re-send order
    std::vector<std::int32_t> superContacts;   // partner contact per route (route r sends code[r])
    std::vector<PersistSpec> persisted;
};

// Supplied by each member module.
const GeneratorSpec& generatorSpec();

// One parameter's stored value.
struct ParamValue {
    float f = 0;
    std::int32_t i = 0;             // Bool (1/0 or as an input gave it), Named
    QString text;
};

// The parameter record: the header, then the member's signal block.
struct GeneratorParams {
    std::int32_t addressPending = 1;
    std::int32_t number = 0;
    std::int64_t deviceAddress = 0; // wide: a large serial number cannot overflow it
    std::vector<ParamValue> signal; // one per ParamSpec

    float floatAt(int p) const { return std::size_t(p) < signal.size() ? signal[std::size_t(p)].f : 0.0f; }
    std::int32_t intAt(int p) const { return std::size_t(p) < signal.size() ? signal[std::size_t(p)].i : 0; }
};

// The family's CsetParamS: a CUnit followed by the parameter record.
class CsetParamS : public CUnit {
public:
    GeneratorParams params;
    // Sends only when attached and the control exists.
    void Send(std::int32_t index, double value) {
        if (IsAttached()) SetParam(index, value);
    }
};

// ---- the family control --------------------------------------------------------------------------

class CKuvGeneratorFamilyCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    CKuvGeneratorFamilyCtrl();
    ~CKuvGeneratorFamilyCtrl() override;

    const GeneratorSpec& m_spec;
    CsetParamS m_unit;
    std::int32_t m_nDeviceCode = 0;
    std::int32_t m_nSerial = 0;
    std::int32_t m_bHosted = 0;
    HWND m_hHostTarget = 0;
    std::int32_t m_nCheckedIndex = 0;
    QString m_sChannelText;
    QString m_sGeneratorWord;
    Menu m_menu;
    std::vector<QStringList> m_translatedNames;   // per param (Named)

    GeneratorParams& params() { return m_unit.params; }
    const GeneratorParams& params() const { return m_unit.params; }
    ParamValue& value(int p) { return m_unit.params.signal.at(std::size_t(p)); }
    const ParamValue& value(int p) const { return m_unit.params.signal.at(std::size_t(p)); }
    const ParamSpec& paramSpec(int p) const { return m_spec.params.at(std::size_t(p)); }
    // The position of the on flag; -1 when the member has none.
    int onParamPosition() const;
    bool isOn() const;
    void setOn(bool on);

    // ---- CKuvBasicOle ----
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t OnChangeGenParam(std::int32_t code, float value, const QString& text) override;
    std::uint32_t componentVersion() const override { return m_spec.version; }
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnResetState() override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    // ---- the link's routines ----
    void GeneratorSendParams();
    void GeneratorSendAddress();
    void GeneratorQueryUnit();
    void GeneratorNumberMenu();
    // The chosen item of the number menu (1001 to 1060): taken as a Number put.
    void OnMenuCommand(UINT id);
    void RecomputeAddress();
    // One parameter's single send (hosted: nothing; use FireHosted).
    void SendSingle(int p) { SendParam(p); }
    // Event 151 to the host target with the parameter's code of the current slot.
    void FireHosted(int p);
    void FireCode(HWND target, std::int32_t code, float value, const QString& text = QString());
    // After a change: event 151 when hosted, else the single send.
    void Forward(int p);
    // Property puts (GeneratorSetProperty); every put marks the control modified.
    void PutFloat(int p, float v);
    void PutBool(int p, bool v);
    void PutNamed(int p, const QString& text);
    void PutText(int p, const QString& text);
    QString NamedText(int p);        // the name of the stored code (an unknown code reset to 0)
    std::int32_t DecodeNamed(int p, const QString& text) const;   // 0 for none
    // The stored value as the host gets it: floats, booleans 1/0, codes as floats.
    float HostValue(int p) const;

    // Dispatch members.
    void SetSignal(DispParams& args);
    void DeleteSignal();
    std::int32_t GetNumber() const { return m_unit.params.number; }
    void SetNumber(std::int32_t n);
    QString GetDeviceType() const { return DeviceTypeText(m_nDeviceCode); }
    void SetDeviceType(const QString& text);
    std::int32_t GetSerialNumber() const { return m_nSerial; }
    void SetSerialNumber(std::int32_t serial);
    Variant GetParam(int p);
    HRESULT PutParam(int p, const Variant& v);

    // ---- member hooks ----
    // The full send after the address: SetParam(0, kind), the description's steps, the on pair.
    virtual void SendSignal();
    // One parameter's single send while attached.
    virtual void SendParam(int p);
    // A text parameter as the unit gets it (the file: its absolute path) and as the host gets it
    // from the re-send and the contact (asPut: from a put, as put).
    virtual QString UnitText(int p) const;
    virtual QString HostText(int p, bool asPut) const;
    // Codes other than 100; true when handled.
    virtual bool OnOtherGenCode(std::int32_t code, float value, const QString& text);
    // The route / slot in use (0 or 1); the sine's second slot is 1.
    virtual int currentSlot() const { return 0; }
    virtual std::int32_t kindCode() const { return m_spec.kindCode; }
    // A text the 8-bit code page cannot hold: not sent; a message-log line.
    virtual void ReportRefusedText(int p, const QString& text);
    // The hosted re-send to one partner on one route.
    virtual void HostedResend(HWND partner, int route);

    // Sends the on pair as a single send.
    void SendOnPair(bool on);
    void SendTextParam(int p);

protected:
    void InitValues();
    // Unit traffic only while running with an attached unit control.
    bool UnitReady() const { return m_bRunning && m_unit.IsAttached(); }
    bool m_bUnitStarted = false;   // Attach(1) was called at this run's start
    void announceChannel(std::int32_t id);
    std::optional<std::int32_t> findChannel(const QString& text) const;
};

} // namespace kuv::generator
