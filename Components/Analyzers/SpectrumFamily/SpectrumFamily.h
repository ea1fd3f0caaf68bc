#pragma once
// The spectrum front-ends' common skeleton.
namespace kuv::spectrum {
} // namespace kuv::spectrum
