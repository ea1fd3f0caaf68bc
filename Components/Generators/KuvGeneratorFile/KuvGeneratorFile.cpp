// Воспроизведение из файла: a generator channel plays a signal file with a gain, once or
// cyclically. The unit reads the file; the component passes its absolute path.
#include <GeneratorLink.h>
#include <MakeAbsolutePath.h>

namespace kuv::generator {

namespace {

// Positions in the signal block.
enum { GAIN, CYCLIC, FILE_NAME, ON };

} // namespace

class CKuvGeneratorFileCtrl : public CKuvGeneratorFamilyCtrl {
public:
    // The unit, the re-send and contact 2 get the absolute path; a put reaches the host as put.
    QString UnitText(int p) const override { return MakeAbsolutePath(value(p).text); }
    QString HostText(int p, bool asPut) const override { return asPut ? value(p).text : UnitText(p); }
};

const GeneratorSpec& generatorSpec() {
    static const GeneratorSpec spec = [] {
        GeneratorSpec s;
        s.module = "KuvGeneratorFile";
        s.title = "Воспроизведение из файла";
        s.interfaceName = "_DKuvGeneratorFile";
        s.version = 0x30000;
        s.kindCode = 7;
        s.params = {
            floatParam("Amplify", 4, "Усиление сигнала из файла", 1.0f, 70, 32),
            boolParam("Cycle", 5, "Цикличность сигнала из файла", true, 71, 33),
            textParam("FileName", 3, "Имя файла сигнала", 72, 34),
            onParam(6, 35),
        };
        s.numberId = 7;
        s.deviceTypeId = 8;
        s.serialId = 9;
        s.setSignalArgs = {FILE_NAME, GAIN, CYCLIC};
        s.setSignalTypes = {VT_BSTR, VT_R4, VT_BOOL};
        s.setSignalNames = {"FileName", "coeff", "Cycle"};
        s.setSignalHelp = "Имя файла, усиление, цикличность";
        s.inputs = {
            {2, "Файл", "Имя файла для воспроизведения", InputKind::TextRecord, FILE_NAME},
            {3, "Усиление", "Коэффициент усиления сигнала из файла", InputKind::Float, GAIN},
            {4, "Цикличн.", "Цикличность сигнала из файла", InputKind::Bool, CYCLIC},
            {5, "Вкл/Выкл", "Включение генератора", InputKind::Bool, ON},
        };
        s.fullSend = {sendParam(GAIN), sendParam(CYCLIC), sendParam(FILE_NAME)};
        s.resend = {FILE_NAME, GAIN, CYCLIC, ON};
        s.superContacts = {8};
        s.persisted = {
            {"Название файла для воспроизведения", FILE_NAME, 0x10000, std::nullopt, ""},
            {"Цикличность воспроизведения", CYCLIC, 0x10000, std::nullopt},
            {"Включен ли сигнал", ON, 0x10000, std::nullopt},
            {"Коэффициент усиления", GAIN, 0x10000, std::nullopt},
            {"Номер генератора", kPersistNumber, 0x10001, 0.0},
            {"Серийный номер устройства", kPersistSerial, 0x10001, 0.0},
        };
        return s;
    }();
    return spec;
}

} // namespace kuv::generator

KUV_COMPONENT_MODULE(kuv::generator::CKuvGeneratorFileCtrl, "KuvGeneratorFile", "{D89F5F86-AC88-415F-8D37-418F6CBCB52C}",
                     "{7ABDE047-A8D8-4BAF-8492-7AF3A1CE399C}", "Kuv.GeneratorFile.1", "Воспроизведение из файла", 1,
                     0)
