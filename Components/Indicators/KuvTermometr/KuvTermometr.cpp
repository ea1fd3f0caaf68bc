// Термометр.
#include "TermometrCtrl.h"

#include <ComponentModule.h>

// Binds the control class to the identifiers and names under which this module declares it.
KUV_COMPONENT_MODULE_INFO(kuv::CKuvTermometrCtrl, "KuvTermometr", "{7D87149F-F338-461F-8DB6-962C3BB02EBE}",
                          "{14CD80B0-CB93-4FE2-A897-1640D20D43A0}", "Kuv.TermometrCtrl.1", "Kuv.Termometr.1",
                          "Термометр", 1, 1)
