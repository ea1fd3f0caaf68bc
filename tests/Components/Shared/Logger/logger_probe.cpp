// A module of the logger tests: a component on the logger base whose module
// carries good and unusable structure definitions, and that tells what the
// base made of them.
#include <ComponentModule.h>
#include <KuvBasicLogger.h>

#include <cstring>

namespace kuv {

namespace {

// A definition of the structure id, with a right CRC or a wrong one.
template <std::size_t N>
struct Definition {
    alignas(8) std::uint8_t bytes[N] = {};
    Definition(std::uint32_t type, bool close, std::uint32_t sizeWord = N) {
        auto* h = reinterpret_cast<KuvHeader*>(bytes);
        h->size = N;
        h->type = type;
        std::memset(&h->id, 0xFF, sizeof h->id);
        std::memcpy(bytes + 40, "probe", 5);
        ktCloseStructure(h);
        if (!close) bytes[N - 1] ^= 0x5A;   // a CRC that does not match
        h->size = sizeWord;
    }
};

Definition<56> g_first(0x80000001u, true);
Definition<64> g_badCrc(0x80000002u, false);
Definition<56> g_third(0x80000003u, true);
Definition<56> g_tooLong(0x80000004u, true, 1u << 20);   // claims more bytes than it has
Definition<56> g_data(0x00000005u, true);                // a data structure, not a definition

KUV_STRUCTURE_DEFINITION(1003, g_third.bytes);
KUV_STRUCTURE_DEFINITION(1001, g_first.bytes);
KUV_STRUCTURE_DEFINITION(1002, g_badCrc.bytes);
KUV_STRUCTURE_DEFINITION(1004, g_tooLong.bytes);
KUV_STRUCTURE_DEFINITION(1005, g_data.bytes);

} // namespace

class CKuvLoggerProbeCtrl final : public CKuvBasicLogger {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Проба")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Проба"));
        return 0;
    }
    QString ProgramId() const { return QString::number(loggerId().programId, 16); }
    std::int32_t ModuleId() const { return std::int32_t(loggerId().moduleId); }
    std::int32_t ProgramNumber() const { return loggerId().programNumber; }
    std::int32_t ModuleInstance() const { return loggerId().moduleInstance; }
    bool HasClient() const { return loggerClient() != nullptr; }
    std::int32_t Definitions() const { return std::int32_t(structureDefinitions().size()); }
};

const DispatchTable& CKuvLoggerProbeCtrl::staticDispatchTable() {
    using C = CKuvLoggerProbeCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLoggerProbe"), {
        method<&C::ProgramId>(1, QStringLiteral("ProgramId")),
        method<&C::ModuleId>(2, QStringLiteral("ModuleId")),
        method<&C::ProgramNumber>(3, QStringLiteral("ProgramNumber")),
        method<&C::ModuleInstance>(4, QStringLiteral("ModuleInstance")),
        method<&C::HasClient>(5, QStringLiteral("HasClient")),
        method<&C::Definitions>(6, QStringLiteral("Definitions")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvLoggerProbeCtrl, "KuvLoggerProbe", "{6E1D2C3B-5A49-4F10-9B7E-2D8C4A6F0B11}",
                     "{6E1D2C3B-5A49-4F10-9B7E-2D8C4A6F0B12}", "Kuv.LoggerProbe.1", "Проба журнала", 1, 0)
