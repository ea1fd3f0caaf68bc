#pragma once
// State that every module (and the main program) keeps for itself: the counting
// allocator and the live-object count. These objects are compiled into each
// module, so the counters are per module.
#include <kuv/module.h>

namespace kuv::module {

// Counting allocator: live blocks and bytes of this module's global operator new.
std::int32_t allocBlocks();
std::int32_t allocBytes();

// Live objects and server locks of this module (DllCanUnloadNow).
void objectCreated();
void objectDestroyed();
std::int32_t liveObjects();
void lock(bool on);

// Path of this module's file.
QString modulePath();

} // namespace kuv::module

// Each module defines its definition with this macro (once, in one source file):
//   KUV_MODULE_DEFINITION() { static const kuv::ModuleDefinition d{...}; return d; }
#define KUV_MODULE_DEFINITION() const ::kuv::ModuleDefinition& kuvModuleDefinition()
const ::kuv::ModuleDefinition& kuvModuleDefinition();
