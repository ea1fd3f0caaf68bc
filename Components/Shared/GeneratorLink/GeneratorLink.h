#pragma once
// The generator components' common link to their output unit.
namespace kuv::generator {
} // namespace kuv::generator
