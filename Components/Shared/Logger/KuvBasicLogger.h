#pragma once
// CKuvBasicLogger: the base of components that send structures to the logger.
// It gives the component its identity in the logger, makes the logger client at
// the first run start and registers with it, once in the component's life,
// every valid structure definition of the module. Building and sending the
// structures is the derived component's business: it hands a finished
// structure to writeStructureToBuff only while loggerClient() is not null.
#include "StructureDefinitions.h"

#include <KuvBasicOle.h>
#include <KuvLoggerClient.h>

#include <memory>
#include <vector>

namespace kuv {

class CKuvBasicLogger : public CKuvBasicOle {
public:
    CKuvBasicLogger();
    ~CKuvBasicLogger() override;

    // The base's creation, then the identity.
    int OnCreate(const QString& name) override;
    // The base's run-mode handling; the first run start (flag exactly 1) makes the client.
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;

    const SKuvLoggerStructureId& loggerId() const { return m_id; }
    CKuvLoggerClient* loggerClient() const { return m_pLoggerClient.get(); }
    const std::vector<const KuvHeader*>& structureDefinitions() const { return m_definitions; }

protected:
    // Collects the module's valid definitions (an unusable one is reported and
    // skipped) and registers each that is still valid with the client.
    void RegisterStructureDefinitions();

private:
    // Appends one definition when its bytes hold a valid definition block.
    bool EnumStructureResource(const StructureDefinitionEntry& entry);

    SKuvLoggerStructureId m_id;
    std::unique_ptr<CKuvLoggerClient> m_pLoggerClient;
    std::vector<const KuvHeader*> m_definitions;   // into the module's table; not owned
};

} // namespace kuv
