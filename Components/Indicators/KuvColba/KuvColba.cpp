// Колба.
#include "ColbaCtrl.h"

#include <ComponentModule.h>

// Gives the module macro the flask's class, GUIDs, ProgID and display name.
KUV_COMPONENT_MODULE(kuv::CKuvColbaCtrl, "KuvColba", "{4685308A-AF68-4719-A4D6-9A5309338FAF}",
                     "{7C7E08C5-FE05-41DB-9BC3-42BD3EC14CDD}", "Kuv.ColbaCtrl.1", "Колба", 1, 1)
