#pragma once
// The structure schema library.
namespace kuv::schema {
} // namespace kuv::schema
