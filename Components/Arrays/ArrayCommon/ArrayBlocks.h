#pragma once
// The templates of the array blocks. A member module derives its control class
// from one of them, hands it its ArrayBlockSpec (title, contacts, version) and
// writes only its computation and its own properties:
//   CKuvArrayReductionCtrl  array on contact 1 -> one float on the output contact (Reduce)
//   CKuvArrayMapCtrl        array on contact 1 -> array on contact 2 (Transform)
//   CKuvArrayPairCtrl       arrays on contacts 1 and 2 -> arrays on the output contacts (Combine)
// and two members of them: CKuvArrayExtremumCtrl (the smallest or largest element)
// and CKuvArrayCoordinatesCtrl (two arrays converted element by element into two).
// A block that computes again later from its last array (a property change,
// another input) keeps it as its own copy made on receipt (ArrayInput), so it
// never reads the sender's buffer after the call; a block that computes only
// when an array arrives (keepsInputs false) reads it during the call. Results go into
// ResultBuffers (the host's, or the base's private ones) and carry the help
// string as their name. The array notice (event 164, value events on, kind 101)
// follows the computation and reports the array's own count.
#include "ArrayCommon.h"

#include <ComponentModule.h>
#include <KuvIpp.h>

#include <vector>

namespace kuv {

// One contact as the block announces it (CKuvBasicOle::AddContact, translated).
struct ArrayContactSpec {
    std::int32_t number = 0;
    const char* name = "";
    const char* description = "";
    float x = 0, y = 0;
    std::int32_t side = CONTACT_INPUT;
    std::int32_t contactType = IN_PARRAY;
    std::int32_t valueKind = ARRAY_FLOAT;
    bool flag1 = false, flag2 = false;
};

struct ArrayBlockSpec {
    const char* title = "";              // the base's OnCreate title and the caption stem
    const char* caption = nullptr;       // the caption stem when it is not the title
    std::uint32_t version = 0x30000;     // version word of the property exchange
    std::uint32_t persistFrom = 0x10000; // both version words reach it: own persisted properties are exchanged
    std::vector<ArrayContactSpec> contacts;   // the property-manager contact follows them
    int resultBuffers = 0;               // output buffers taken at creation (results(0), results(1))
    bool forgetOnRunMode = false;        // a change of run mode forgets the kept arrays
    bool arrayNotice = true;             // event 164 for arriving float arrays
    bool keepsInputs = true;             // the arrays are kept (copied) for later computations
    std::int32_t minimumCount = 1;       // fewer elements compute and send nothing
};

// The usual contacts of the templates.
ArrayContactSpec arrayInputContact(std::int32_t number, const char* name, const char* description, float y,
                                   bool flag1 = false);
ArrayContactSpec arrayOutputContact(std::int32_t number, const char* name, const char* description, float y);
ArrayContactSpec floatOutputContact(std::int32_t number, const char* name, const char* description, float y);

// What every array block shares: creation from the spec, the kept inputs, the
// result buffers, the choice properties to translate, the run-mode rule and the notice.
class CKuvArrayBlock : public CKuvBasicOle {
public:
    explicit CKuvArrayBlock(const ArrayBlockSpec& spec, int inputs);

    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM wParam, LPARAM lParam) override;
    std::uint32_t componentVersion() const override { return m_spec.version; }
    std::uint32_t persistThreshold() const override { return m_spec.persistFrom; }

    const ArrayBlockSpec& spec() const { return m_spec; }
    ArrayInput& input(int i) { return m_inputs[std::size_t(i)]; }
    const ArrayInput& input(int i) const { return m_inputs[std::size_t(i)]; }
    float* results(int i) const { return m_results[std::size_t(i)].data; }
    const ResultBuffer& resultBuffer(int i) const { return m_results[std::size_t(i)]; }

protected:
    // Choice properties translated at creation; register them in the constructor.
    void addChoice(ChoiceProperty& choice) { m_choices.push_back(&choice); }
    // Runs after the contacts, buffers and choices are made (OnCreate's last step).
    virtual void OnBlockCreated() {}
    // Keeps a float array arriving on an input contact (1 .. inputs) as the block's copy;
    // false, keeping nothing, for another contact or an array of strings.
    bool KeepArriving(std::int32_t pin, Address data, std::int32_t count, std::int32_t kind);
    // The array notice for an arriving array (value events on, float arrays only).
    void NoticeArray(std::int32_t pin, Address data, std::int32_t count, std::int32_t kind);
    // The array to compute on: the sender's during the call when the block keeps
    // nothing (a copy when it lies in one of the block's own buffers), else the kept copy.
    const float* arrivingArray(int i, Address data, std::int32_t count, std::int32_t* n);
    // Sends an output buffer (count bounded to 0 .. KUV_MAX_ARRAY) with the help string as name.
    void SendResult(std::int32_t contact, const float* data, std::int32_t count);
    // The recalculation of a property setter: only while the project runs.
    void RecalculateWhenRunning() { if (m_bRunning) Calculate(); }
    virtual void Calculate() = 0;

private:
    const ArrayBlockSpec& m_spec;
    std::vector<ArrayInput> m_inputs;
    std::vector<ResultBuffer> m_results;
    std::vector<ChoiceProperty*> m_choices;
};

// What a member changes in the usual spec of the reduction or element-wise template.
struct ArraySpecOptions {
    const char* inputDescription = "Входной массив";
    bool keepsInputs = true;
    std::int32_t minimumCount = 1;
    std::uint32_t persistFrom = 0x10000;
};

// ---- array -> number ------------------------------------------------------------------
// The spec's first float-output contact carries the result (value type 1).
ArrayBlockSpec reductionSpec(const char* title, const ArraySpecOptions& options = {});

class CKuvArrayReductionCtrl : public CKuvArrayBlock {
public:
    explicit CKuvArrayReductionCtrl(const ArrayBlockSpec& spec);

    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

protected:
    // The result of x[0 .. n-1] (n >= the spec's minimum count); false sends nothing.
    virtual bool Reduce(const float* x, std::int32_t n, float& result) = 0;
    // Whether an arriving array is evaluated at once (else only kept).
    virtual bool EvaluatesOnArrival() const { return true; }
    // Reduce on the kept array (or the array of the call), then the result on the output contact.
    void Calculate() override;
    void CalculateOn(const float* x, std::int32_t n);
    std::int32_t outputContact() const { return m_output; }

private:
    std::int32_t m_output = 2;
};

// The smallest or largest element (choice 0) or the index of its first occurrence
// (choice 1); the member names the type property of its dispatch table.
class CKuvArrayExtremumCtrl : public CKuvArrayReductionCtrl {
public:
    using Finder = IppStatus (*)(const Ipp32f* x, int n, Ipp32f* value, int* index);
    CKuvArrayExtremumCtrl(const ArrayBlockSpec& spec, const char* typeHelp, Finder find);

    QString GetType() const { return m_type.text(); }
    void SetType(const QString& text);

protected:
    bool Reduce(const float* x, std::int32_t n, float& result) override;

private:
    Finder m_find;
    ChoiceProperty m_type;
};

// ---- array -> array --------------------------------------------------------------------
// Input contact 1 at (0, 0.5), output contact 2 at (1, 0.5), one result buffer,
// kept array forgotten at a change of run mode.
ArrayBlockSpec elementwiseSpec(const char* title, const ArraySpecOptions& options = {});

class CKuvArrayMapCtrl : public CKuvArrayBlock {
public:
    explicit CKuvArrayMapCtrl(const ArrayBlockSpec& spec);

    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

protected:
    // Writes the result of x[0 .. n-1] (n >= the spec's minimum count) into y (KUV_MAX_ARRAY
    // floats) and returns its count; a negative count sends nothing.
    virtual std::int32_t Transform(const float* x, std::int32_t n, float* y) = 0;
    // Transform on the kept array (or the array of the call), then the result on contact 2;
    // a member with other outputs overrides CalculateOn.
    void Calculate() override;
    virtual void CalculateOn(const float* x, std::int32_t n);
};

// ---- two arrays -> arrays ---------------------------------------------------------------
// Inputs 1 and 2, outputs 3 and 4, two result buffers, both arrays forgotten at a change of run mode.
ArrayBlockSpec pairSpec(const char* title, const char* caption);

class CKuvArrayPairCtrl : public CKuvArrayBlock {
public:
    explicit CKuvArrayPairCtrl(const ArrayBlockSpec& spec);

    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

protected:
    // Runs once both inputs hold an array (a new array on one is combined with
    // the last one of the other); the member computes and sends its results.
    virtual void Combine(const float* a, std::int32_t na, const float* b, std::int32_t nb) = 0;
    void Calculate() override;
};

// Contacts 1 and 2 at a third and two thirds, outputs 3 and 4 the same: the
// names and descriptions in contact order.
struct ArrayContactText {
    const char* name;
    const char* description;
};
ArrayBlockSpec coordinatesSpec(const char* title, const char* caption, const ArrayContactText (&contacts)[4]);

// The first min(na, nb) elements of both arrays converted into the two results, sent on 3 and 4.
class CKuvArrayCoordinatesCtrl : public CKuvArrayPairCtrl {
public:
    using Converter = IppStatus (*)(const Ipp32f* a, const Ipp32f* b, Ipp32f* first, Ipp32f* second, int n);
    CKuvArrayCoordinatesCtrl(const ArrayBlockSpec& spec, Converter convert) : CKuvArrayPairCtrl(spec), m_convert(convert) {}

protected:
    void Combine(const float* a, std::int32_t na, const float* b, std::int32_t nb) override;

private:
    Converter m_convert;
};

} // namespace kuv

// The module of an array block: KUV_COMPONENT_MODULE with the type-library version
// taken from the class's ArrayBlockSpec (0x30000 registers 3.0):
//   KUV_ARRAY_MODULE(CKuvArrayAnalyzerMinCtrl, "KuvArrayAnalyzerMin", "{clsid}", "{libid}", "Kuv.ArrayAnalyzerCtrlMin.1", "Имя")
#define KUV_ARRAY_MODULE(Class, Name, Clsid, Libid, ProgId, DisplayName)                                    \
    KUV_MODULE_DEFINITION() {                                                                              \
        static const ::kuv::ModuleDefinition def = [] {                                                    \
            ::kuv::ModuleDefinition d = ::kuv::componentModule(                                            \
                QStringLiteral(Name), Libid,                                                               \
                ::kuv::componentClass<Class>(Clsid, QStringLiteral(ProgId), QStringLiteral(DisplayName), 1, 0, \
                                             QStringLiteral(Name)));                                       \
            d.libMajor = ::kuv::WORD(Class::blockSpec().version >> 16);                                           \
            d.libMinor = ::kuv::WORD(Class::blockSpec().version & 0xFFFF);                                        \
            return d;                                                                                      \
        }();                                                                                               \
        return def;                                                                                        \
    }
