#pragma once

#include <cstdint>

namespace engine {

// A velmora database is an SQLite 3 file marked with this application id
// ("VLMR") and one of the schema versions below; the engine opens no other.
inline constexpr std::int32_t kApplicationId = 0x564C4D52;
inline constexpr int kSchemaVersion = 3;

// The folder beside the database that keeps its backups.
inline constexpr const char* kBackupFolder = "velmora-backups";

// How long a write waits for another process's lock before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

} // namespace engine
